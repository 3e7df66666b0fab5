// SPDX-License-Identifier: MIT
#include "process_heap.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The size of a transparent huge page on x86-64.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Holds the heap below the huge page for the life of the process, so that the
// allocations that follow start in the huge page.
void* heapBelowHugePage = nullptr;

// Faults in the pages of [start, end) with one system call.
void populate(std::uintptr_t start, std::uintptr_t end) {
#ifdef MADV_POPULATE_WRITE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  static_cast<void>(start);
  static_cast<void>(end);
#endif
}

// Whether the kernel gives huge pages to memory that asks for them; where it
// does not, the request below still succeeds but populates small pages.
[[maybe_unused]] bool hugePagesOnRequest() {
  const int descriptor = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  char setting[64] = {};
  const ssize_t count = read(descriptor, setting, sizeof setting - 1);
  close(descriptor);
  return count > 0 && std::strstr(setting, "[never]") == nullptr;
}

// Backs the heap from its top onwards with one huge page, populated at once,
// and moves the top to the start of it. Returns false, having changed nothing
// that matters, where the system or the allocator does not allow it.
bool prefaultHugePage() {
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
  if (!hugePagesOnRequest()) return false;
  // The block comes from the top of the heap (it is below the mapping
  // threshold), and freeing it makes it the top again. The room below the
  // huge page makes the request that takes it again too large for any free
  // chunk elsewhere.
  constexpr std::uintptr_t kLeastBelow = std::uintptr_t{64} << 10;
  void* block = std::malloc(2 * kHugePage + kLeastBelow);
  if (block == nullptr) return false;
  const auto blockStart = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t hugeStart = (blockStart + kLeastBelow + kHugePage - 1) & ~(kHugePage - 1);
  if (madvise(reinterpret_cast<void*>(hugeStart), kHugePage, MADV_HUGEPAGE) != 0) {
    std::free(block);
    return false;
  }
  populate(hugeStart, hugeStart + kHugePage);
  std::free(block);
  // A chunk from the same place to just inside the huge page, so that the
  // next one, and the allocator's header before it, lie in populated memory.
  constexpr std::uintptr_t kChunkHeader = 16;
  heapBelowHugePage = std::malloc(hugeStart - blockStart + kChunkHeader);
  if (heapBelowHugePage != block) {
    std::free(heapBelowHugePage);
    heapBelowHugePage = nullptr;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace

void prepareProcessHeap(std::size_t prefaultBytes) {
  // The extractor's image planes are a few hundred KiB each. Served from the
  // heap instead of fresh mappings, memory one stage frees is reused by the
  // next instead of being faulted in page by page again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
  // Each page fault is a trip through the kernel, and on a virtual machine
  // the first touch of each page costs more again, even once populated. A
  // huge page populated in one call is mapped whole: no later touch of it
  // costs anything.
  if (prefaultHugePage()) return;
  // Otherwise the heap's first pages are populated in one call, far cheaper
  // than faulting them in one by one. The block goes back to the heap, which
  // keeps it for the allocations that follow.
  void* block = std::malloc(prefaultBytes);
  if (block == nullptr) return;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + prefaultBytes) & ~(pageSize - 1);
  populate(start, end);
  std::free(block);
}
