// SPDX-License-Identifier: MIT
#pragma once
/// An anonymous temporary file, read and written in binary, gone when closed: the C
/// library's tmpfile on POSIX. On Windows the C runtime's tmpfile makes its file in the
/// root of the drive, where a user may not write, and under wine fails now and then while
/// other processes make theirs; there the file is made in the user's temporary folder
/// under a random name, to be deleted when closed.

#include <cstdio>
#include <memory>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <string>
#endif

namespace test_support {

/// The stream of a new temporary file, or null when none can be made.
inline std::FILE* temporaryFile() {
#ifndef _WIN32
  return std::tmpfile();
#else
  static const wchar_t kCharacters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = L"test-";
    for (int i = 0; i < 12; ++i)
      name += kCharacters[random() % (sizeof kCharacters / sizeof(wchar_t) - 1)];
    const HANDLE handle =
        ::CreateFileW((folder / name).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
      ::CloseHandle(handle);
      return nullptr;
    }
    std::FILE* file = ::_fdopen(descriptor, "w+b");
    if (file == nullptr) ::_close(descriptor);
    return file;
  }
  return nullptr;
#endif
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

/// A new temporary file holding `bytes`, to be read from its start; null when none
/// can be made.
inline OwnedFile temporaryFileHolding(const std::vector<unsigned char>& bytes) {
  OwnedFile file(temporaryFile());
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

}  // namespace test_support
