// SPDX-License-Identifier: MIT
#include "staged_file.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

// stb's JPEG writer hands over one byte at a time. Measured on a busy two-core
// machine, a 3000 x 3000 capture (8.2 MB of JPEG) took 38 s to write with one system
// call per byte, and 1.2 s through this buffer.
constexpr size_t kBufferSize = size_t{64} * 1024;
// Another process would have to pick the same 64-bit names this many times running.
constexpr int kNameAttempts = 16;

std::string temporaryName() {
  static const uint64_t base = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<uint64_t> count{0};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(base + count.fetch_add(1)));
  return std::string(".fingerprint-") + digits + ".part";
}

}  // namespace

void StagingArea::abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  for (const std::filesystem::path& temporary : temporaries_) file_system::removeFile(temporary);
  temporaries_.clear();
}

StagingArea& processStagingArea() {
  static StagingArea* area = new StagingArea;
  return *area;
}

StagedFile::StagedFile(const std::filesystem::path& directory, StagingArea& area) : area_(area) {
  std::lock_guard<std::mutex> lock(area_.mutex_);
  if (area_.abandoned_) return;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::filesystem::path candidate = directory / temporaryName();
    const file_system::Outcome outcome = file_system::createNewFile(candidate, file_);
    if (outcome == file_system::Outcome::NameTaken) continue;
    if (outcome == file_system::Outcome::Done) {
      temporary_ = candidate;
      area_.temporaries_.insert(temporary_);
      buffer_.reserve(kBufferSize);
    }
    return;
  }
}

StagedFile::~StagedFile() {
  if (isOpen()) file_system::closeFile(file_);
  if (published_ || temporary_.empty()) return;
  std::lock_guard<std::mutex> lock(area_.mutex_);
  // Gone from the area when it was abandoned: the file is removed already.
  if (area_.temporaries_.erase(temporary_) != 0) file_system::removeFile(temporary_);
}

void StagedFile::write(const void* data, size_t size) {
  if (failed_ || !isOpen()) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= kBufferSize) flush();
}

bool StagedFile::flush() {
  if (!failed_ && !file_system::writeAll(file_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool StagedFile::finish() {
  if (!isOpen()) return false;
  const bool written = flush();
  const bool closed = file_system::closeFile(file_);
  file_ = file_system::kNoFile;
  finished_ = written && closed;
  return finished_;
}

file_system::Outcome StagedFile::publishAs(const std::filesystem::path& path) {
  if (!finished_ || published_) return file_system::Outcome::Failed;
  // Under the lock, so that an abandoning exit either finds the file published or
  // keeps it from ever being published.
  std::lock_guard<std::mutex> lock(area_.mutex_);
  if (area_.abandoned_) return file_system::Outcome::Failed;
  const file_system::Outcome outcome = file_system::moveToNewName(temporary_, path);
  if (outcome == file_system::Outcome::Done) {
    published_ = true;
    area_.temporaries_.erase(temporary_);
  }
  return outcome;
}
