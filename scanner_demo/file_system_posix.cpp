// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_system.h"

namespace file_system {

namespace {

int descriptorOf(FileHandle file) { return static_cast<int>(file); }

// Errors by which a file system says it cannot rename without replacing: an old
// kernel, or one such as NFS that does not take the flag.
bool renameFlagUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A second name made by link(2) is exclusive as well, and works on the file systems
// that refuse the rename flag. Once linked the file is saved under `to`: a temporary
// name that cannot be removed afterwards stays as a second name of the same whole file.
Outcome linkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
  }
  ::unlink(from.c_str());
  return Outcome::Done;
}

}  // namespace

Outcome createNewFile(const std::filesystem::path& path, FileHandle& file) {
  // O_EXCL refuses any existing entry, a link included whether its target exists or
  // not, so nothing is overwritten and nothing is written through a link.
  const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    file = kNoFile;
    return errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
  }
  file = descriptor;
  return Outcome::Done;
}

bool writeAll(FileHandle file, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptorOf(file), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool closeFile(FileHandle file) { return ::close(descriptorOf(file)) == 0; }

Outcome moveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Outcome::Done;
  }
  if (errno == EEXIST) return Outcome::NameTaken;
  if (renameFlagUnsupported(errno)) return linkThenUnlink(from, to);
  return Outcome::Failed;
}

bool removeFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool openForReading(const std::filesystem::path& path, FileHandle& file) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  file = descriptor < 0 ? kNoFile : descriptor;
  return descriptor >= 0;
}

std::optional<std::uint64_t> regularFileSize(FileHandle file) {
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool readAll(FileHandle file, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t count = ::read(descriptorOf(file), bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// glibc's "e" flag opens with O_CLOEXEC.
std::FILE* openStream(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rbe"); }

}  // namespace file_system
