// SPDX-License-Identifier: MIT
#pragma once
/// Test helpers for what differs between the platforms the tests run on: a fresh
/// temporary folder (mkdtemp is POSIX's), and which file system features a test can
/// count on.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

/// Makes a new, empty folder `prefix` + six random characters under `parent` (by default
/// the system's temporary folder) and gives its path; throws when none can be made.
inline std::filesystem::path makeTemporaryFolder(
    const std::string& prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
  static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kCharacters[random() % (sizeof kCharacters - 1)];
    std::error_code error;
    if (std::filesystem::create_directory(parent / name, error)) return parent / name;
    if (error) break;
  }
  throw std::filesystem::filesystem_error("cannot make a temporary folder", parent / prefix,
                                          std::make_error_code(std::errc::io_error));
}

/// Whether the tests can make symbolic links: not on Windows, where they need a
/// privilege, and where the C++ library of MinGW-w64 makes none.
#ifdef _WIN32
constexpr bool kSymbolicLinks = false;
#else
constexpr bool kSymbolicLinks = true;
#endif

/// The reason given for a test skipped for want of symbolic links.
constexpr const char* kNoSymbolicLinks =
    "no symbolic links on Windows (they need a privilege, and MinGW's C++ library makes none)";

}  // namespace test_support
