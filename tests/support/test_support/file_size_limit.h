// SPDX-License-Identifier: MIT
#pragma once
/// A file size limit that makes writes fail part way, as a full disk does: POSIX's
/// RLIMIT_FSIZE. Windows has no such limit; there the tests that need it are skipped.

#include <cstdint>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace test_support {

#ifdef _WIN32
constexpr bool kFileSizeLimit = false;
#else
constexpr bool kFileSizeLimit = true;
#endif

constexpr const char* kNoFileSizeLimit =
    "Windows has no file size limit (RLIMIT_FSIZE) to make a write fail part way";

/// Lets every write beyond `bytes` of a file fail, for the whole process: for a child
/// process of a death test only. Does nothing where kFileSizeLimit is false.
inline void limitFileSize(std::uint64_t bytes) {
#ifndef _WIN32
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
#else
  static_cast<void>(bytes);
#endif
}

}  // namespace test_support
