// SPDX-License-Identifier: MIT
// The heap tuning of process_heap.cpp is glibc's (mallopt, madvise); elsewhere, as on
// Windows, the process keeps its allocator's own behaviour.
#include "process_heap.h"

void prepareProcessHeap(std::size_t /*prefaultBytes*/) {}
