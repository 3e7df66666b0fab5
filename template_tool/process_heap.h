#pragma once
/// The memory set-up of the qelo-cli process.

#include <cstddef>

/// Keeps freed memory in the heap for reuse and faults in the first
/// `prefaultBytes` of it with one system call instead of page by page. Call
/// once at start, before any other thread exists; a failure only costs speed.
void prepareProcessHeap(std::size_t prefaultBytes);
