#include "process_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void prepareProcessHeap(std::size_t prefaultBytes) {
  // The extractor's image planes are a few hundred KiB each. Served from the
  // heap instead of fresh mappings, memory one stage frees is reused by the
  // next instead of being faulted in page by page again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
#ifdef MADV_POPULATE_WRITE
  // Each page fault is a trip through the kernel; populating the heap's first
  // pages in one call is far cheaper. The block goes back to the heap, which
  // keeps it for the allocations that follow.
  void* block = std::malloc(prefaultBytes);
  if (block == nullptr) return;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + prefaultBytes) & ~(pageSize - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  std::free(block);
#endif
}
