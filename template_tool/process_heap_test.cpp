// SPDX-License-Identifier: MIT
#include "process_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool hugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

// The KiB of huge pages in the mapping that holds `address`, or -1 when none does.
long hugePageKibibytesAt(const void* address) {
  const auto place = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= place && place < end;
      continue;
    }
    long kibibytes = 0;
    if (inside && std::sscanf(line.c_str(), "AnonHugePages: %ld", &kibibytes) == 1)
      return kibibytes;
  }
  return -1;
}

TEST(ProcessHeapTest, LaterImagePlanesLieInOnePopulatedHugePage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
  if (!hugePagesOnRequest()) GTEST_SKIP() << "this system gives no huge pages on request";
  prepareProcessHeap(std::size_t{768} << 10);
  constexpr std::size_t kPlaneBytes = std::size_t{256} << 10;
  void* first = std::malloc(kPlaneBytes);
  void* second = std::malloc(kPlaneBytes);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto firstStart = reinterpret_cast<std::uintptr_t>(first);
  const auto secondEnd = reinterpret_cast<std::uintptr_t>(second) + kPlaneBytes;
  constexpr int kHugePageShift = 21;
  EXPECT_EQ(firstStart >> kHugePageShift, (secondEnd - 1) >> kHugePageShift);
  EXPECT_GE(hugePageKibibytesAt(first), 2048);
  std::free(second);
  std::free(first);
}

}  // namespace
