// SPDX-License-Identifier: MIT
// The file calls of file_system.h on Windows: wide paths, handles that no child process
// inherits (no security attributes ask for it), files always binary.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "file_system.h"

namespace file_system {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool nameExists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// After a failed creation or rename: a name that is there in any form (a file, a
// folder, a link even when broken) is taken; any other failure is a failure.
Outcome failureFor(const std::filesystem::path& name) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || nameExists(name)) {
    return Outcome::NameTaken;
  }
  return Outcome::Failed;
}

// FileDispositionInfoEx, which MinGW-w64's headers declare only for a Windows version
// they do not reach (_WIN32_WINNT 0x0A000002).
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The most one ReadFile or WriteFile call is given.
constexpr size_t kLargestCall = 1U << 30;

}  // namespace

Outcome createNewFile(const std::filesystem::path& path, FileHandle& file) {
  // CREATE_NEW refuses any existing entry; a reparse point (a link) is not followed.
  // Others may read it, and remove it while it is open, as on POSIX.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file = kNoFile;
    return failureFor(path);
  }
  file = reinterpret_cast<FileHandle>(handle);
  return Outcome::Done;
}

bool writeAll(FileHandle file, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(std::min(size, kLargestCall));
    DWORD written = 0;
    if (!::WriteFile(handleOf(file), bytes, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool closeFile(FileHandle file) { return ::CloseHandle(handleOf(file)) != 0; }

Outcome moveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` is never replaced.
  if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return Outcome::Done;
  return failureFor(to);
}

bool removeFile(const std::filesystem::path& path) {
  // With POSIX semantics (Windows 10 1709 and later) the name goes at once, as on POSIX,
  // even while a writer still has the file open; elsewhere only once it closes it.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE |
                                         FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    const bool removed = ::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition,
                                                      sizeof disposition) != 0;
    ::CloseHandle(handle);
    if (removed) return true;
  }
  return ::DeleteFileW(path.c_str()) != 0;
}

bool openForReading(const std::filesystem::path& path, FileHandle& file) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  file = handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
  return handle != INVALID_HANDLE_VALUE;
}

std::optional<std::uint64_t> regularFileSize(FileHandle file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handleOf(file), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

bool readAll(FileHandle file, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(std::min(size, kLargestCall));
    DWORD count = 0;
    if (!::ReadFile(handleOf(file), bytes, chunk, &count, nullptr) || count == 0) return false;
    bytes += count;
    size -= count;
  }
  return true;
}

// The C runtime's stream over a handle opened as above, so that it is not inherited
// whatever open modes the C runtime knows.
std::FILE* openStream(const std::filesystem::path& path) {
  FileHandle file = kNoFile;
  if (!openForReading(path, file)) return nullptr;
  const int descriptor = ::_open_osfhandle(file, _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    closeFile(file);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(descriptor, "rb");
  if (stream == nullptr) ::_close(descriptor);  // closes the handle too
  return stream;
}

}  // namespace file_system
