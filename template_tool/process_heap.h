// SPDX-License-Identifier: MIT
#pragma once
/// The memory set-up of the qelo-cli process.

#include <cstddef>

/// Keeps freed memory in the heap for reuse, and backs the next 2 MiB of it
/// with one huge page populated in one system call; where the system gives no
/// huge page, populates the first `prefaultBytes` of it instead of faulting
/// them in page by page. Call once at start, before any other thread exists;
/// a failure only costs speed.
void prepareProcessHeap(std::size_t prefaultBytes);
