// SPDX-License-Identifier: MIT
#include "adapter_set.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace kryd {
namespace {

// Fills the caller's `capacity` entries from `source`, zeroing those beyond it.
template <typename Entry>
void fillEntries(Entry* target, uint64_t capacity, const std::vector<Entry>& source) {
  for (uint64_t index = 0; index < capacity; ++index) {
    target[index] = index < source.size() ? source[index] : Entry{};
  }
}

bool sameScanner(const KRYDScanner& left, const KRYDScanner& right) {
  return left.id == right.id && std::strncmp(left.name, right.name, sizeof left.name) == 0;
}

std::vector<const char*> adapterNames(ScannerBackend& member, bool allKnown) {
  uint64_t count = 0;
  if (member.listAdapters(allKnown, nullptr, &count) != kKrydSuccess) {
    return {};
  }
  std::vector<const char*> names(count);
  if (member.listAdapters(allKnown, names.data(), &count) != kKrydSuccess) {
    return {};
  }
  names.resize(std::min<uint64_t>(count, names.size()));
  return names;
}

}  // namespace

AdapterSet::AdapterSet(std::vector<std::unique_ptr<ScannerBackend>> members,
                       std::vector<std::string> loadedNames, std::vector<std::string> knownNames)
    : members_(std::move(members)), loadedNames_(std::move(loadedNames)) {
  for (std::string& name : knownNames) {
    knownNames_.push_back(std::make_unique<std::string>(std::move(name)));
  }
}

std::vector<KRYDScanner> AdapterSet::scannersOf(ScannerBackend& member) {
  uint64_t count = 0;
  if (member.listScanners(nullptr, &count) != kKrydSuccess) {
    return {};
  }
  std::vector<KRYDScanner> scanners(count);
  if (member.listScanners(scanners.data(), &count) != kKrydSuccess) {
    return {};
  }
  scanners.resize(std::min<uint64_t>(count, scanners.size()));
  return scanners;
}

ScannerBackend* AdapterSet::memberListing(const KRYDScanner& scanner) {
  for (const std::unique_ptr<ScannerBackend>& member : members_) {
    for (const KRYDScanner& listed : scannersOf(*member)) {
      if (sameScanner(listed, scanner)) {
        return member.get();
      }
    }
  }
  return nullptr;
}

int32_t AdapterSet::listScanners(KRYDScanner* scanners, uint64_t* count) {
  if (members_.size() == 1) {
    return members_.front()->listScanners(scanners, count);
  }
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  std::vector<KRYDScanner> all;
  for (const std::unique_ptr<ScannerBackend>& member : members_) {
    const std::vector<KRYDScanner> own = scannersOf(*member);
    all.insert(all.end(), own.begin(), own.end());
  }
  if (scanners != nullptr) {
    fillEntries(scanners, *count, all);
  }
  *count = all.size();
  return kKrydSuccess;
}

int32_t AdapterSet::listAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  std::vector<const char*> names;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!allKnown) {
    for (const std::string& name : loadedNames_) {
      names.push_back(name.c_str());
    }
  } else {
    for (const std::unique_ptr<ScannerBackend>& member : members_) {
      for (const char* added : adapterNames(*member, /*allKnown=*/true)) {
        const bool kept =
            added == nullptr || std::any_of(knownNames_.begin(), knownNames_.end(),
                                            [added](const auto& name) { return *name == added; });
        if (!kept) {
          knownNames_.push_back(std::make_unique<std::string>(added));
        }
      }
    }
    for (const std::unique_ptr<std::string>& name : knownNames_) {
      names.push_back(name->c_str());
    }
  }
  if (adapters != nullptr) {
    fillEntries(adapters, *count, names);
  }
  *count = names.size();
  return kKrydSuccess;
}

bool AdapterSet::beginCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (captureRunning_) {
    return false;
  }
  captureRunning_ = true;
  return true;
}

void AdapterSet::endCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  captureRunning_ = false;
}

int32_t AdapterSet::getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                                   uint64_t* height, int32_t timeoutMs) {
  if (members_.size() == 1) {
    return members_.front()->getFingerprint(scanner, image, width, height, timeoutMs);
  }
  ScannerBackend* member = memberListing(scanner);
  if (member == nullptr) {
    return kKrydDeviceError;
  }
  if (!beginCapture()) {
    return kKrydBusy;
  }
  const int32_t result = member->getFingerprint(scanner, image, width, height, timeoutMs);
  endCapture();
  return result;
}

int32_t AdapterSet::getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                        int32_t timeoutMs) {
  if (members_.size() == 1) {
    return members_.front()->getFirstFingerprint(image, width, height, timeoutMs);
  }
  if (width == nullptr || height == nullptr) {
    return kKrydDeviceError;
  }
  if (!beginCapture()) {
    return kKrydBusy;
  }
  const int32_t result = captureFromAll(image, width, height, timeoutMs);
  endCapture();
  return result;
}

// Each member with scanners captures on a thread of its own into a buffer of its own; the
// first image wins, the others are cancelled and waited for.
int32_t AdapterSet::captureFromAll(uint8_t* image, uint64_t* width, uint64_t* height,
                                   int32_t timeoutMs) {
  struct Attempt {
    ScannerBackend* member;
    std::vector<uint8_t> pixels;
    uint64_t width;
    uint64_t height;
    int32_t result = kKrydDeviceError;
  };
  std::vector<Attempt> attempts;
  for (const std::unique_ptr<ScannerBackend>& member : members_) {
    if (!scannersOf(*member).empty()) {
      attempts.push_back({member.get(), {}, *width, *height});
    }
  }
  if (attempts.empty()) {
    return kKrydDeviceError;
  }
  if (image == nullptr) {
    // The size query: the largest that any member may deliver.
    uint64_t widest = 0;
    uint64_t tallest = 0;
    int32_t result = kKrydDeviceError;
    for (Attempt& attempt : attempts) {
      if (attempt.member->getFirstFingerprint(nullptr, &attempt.width, &attempt.height,
                                              timeoutMs) == kKrydSuccess) {
        result = kKrydSuccess;
        widest = std::max(widest, attempt.width);
        tallest = std::max(tallest, attempt.height);
      }
    }
    if (result == kKrydSuccess) {
      *width = widest;
      *height = tallest;
    }
    return result;
  }
  std::mutex mutex;
  std::condition_variable ended;
  Attempt* winner = nullptr;
  std::size_t finished = 0;
  std::vector<std::thread> threads;
  for (Attempt& attempt : attempts) {
    attempt.pixels.resize(*width * *height);
    threads.emplace_back([&, timeoutMs, current = &attempt] {
      const int32_t result = current->member->getFirstFingerprint(
          current->pixels.data(), &current->width, &current->height, timeoutMs);
      std::lock_guard<std::mutex> lock(mutex);
      current->result = result;
      if (result == kKrydSuccess && winner == nullptr) {
        winner = current;
      }
      ++finished;
      ended.notify_all();
    });
  }
  {
    // A cancel reaches only calls already waiting, so the losers are cancelled until they
    // have all ended.
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < attempts.size()) {
      if (winner != nullptr) {
        for (Attempt& other : attempts) {
          if (&other != winner) {
            other.member->cancelScan();
          }
        }
      }
      ended.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (winner != nullptr) {
    std::memcpy(image, winner->pixels.data(), winner->width * winner->height);
    *width = winner->width;
    *height = winner->height;
    return kKrydSuccess;
  }
  // No image: a cancel or the common timeout speaks for all, else the first failure.
  for (int32_t shared :
       {static_cast<int32_t>(kKrydCancelled), static_cast<int32_t>(kKrydTimeout)}) {
    for (const Attempt& attempt : attempts) {
      if (attempt.result == shared) {
        return shared;
      }
    }
  }
  return attempts.front().result;
}

void AdapterSet::cancelScan() {
  for (const std::unique_ptr<ScannerBackend>& member : members_) {
    member->cancelScan();
  }
}

int32_t AdapterSet::isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  if (members_.size() == 1) {
    return members_.front()->isFingerOnScanner(scanner, fingerPresent);
  }
  if (scanner != nullptr) {
    ScannerBackend* member = memberListing(*scanner);
    return member != nullptr ? member->isFingerOnScanner(scanner, fingerPresent) : kKrydDeviceError;
  }
  if (fingerPresent == nullptr) {
    return kKrydDeviceError;
  }
  int32_t result = kKrydSuccess;
  bool present = false;
  for (const std::unique_ptr<ScannerBackend>& member : members_) {
    bool memberPresent = false;
    const int32_t memberResult = member->isFingerOnScanner(nullptr, &memberPresent);
    present = present || (memberResult == kKrydSuccess && memberPresent);
    result = result != kKrydSuccess ? result : memberResult;
  }
  *fingerPresent = present;
  return present ? kKrydSuccess : result;
}

}  // namespace kryd
