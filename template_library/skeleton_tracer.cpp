// SPDX-License-Identifier: MIT
#include "skeleton_tracer.h"

#include <algorithm>
#include <cstdint>

#include "thinning.h"

namespace qelo {
namespace {

// The neighbours in the order a trace prefers them: 4-neighbours first, so a
// trace does not cut a corner and skip a pixel of the line.
constexpr int kTraceOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

}  // namespace

SkeletonTracer::SkeletonTracer(const BinaryImage& skeleton)
    : skeleton_(skeleton), offsets_(ringOffsets(skeleton.stride)) {}

Trace SkeletonTracer::follow(std::ptrdiff_t first, std::vector<std::ptrdiff_t>& visited,
                             int limit) const {
  visited.push_back(first);
  std::ptrdiff_t current = first;
  int length = 1;
  while (true) {
    uint8_t code = neighbourCode(skeleton_, current);
    if (crossingNumber(code) >= 3) return {current, length, TraceStop::Junction};
    if (length >= limit) return {current, length, TraceStop::Length};
    std::ptrdiff_t next = -1;
    for (int position : kTraceOrder) {
      if (((code >> position) & 1u) == 0) continue;
      std::ptrdiff_t candidate = current + offsets_[static_cast<std::size_t>(position)];
      if (std::find(visited.begin(), visited.end(), candidate) == visited.end()) {
        next = candidate;
        break;
      }
    }
    if (next < 0) return {current, length, TraceStop::Ending};
    visited.push_back(next);
    current = next;
    ++length;
  }
}

std::vector<std::ptrdiff_t> SkeletonTracer::branchStarts(std::ptrdiff_t index) const {
  uint8_t code = neighbourCode(skeleton_, index);
  std::vector<std::ptrdiff_t> starts;
  for (int i = 0; i < 8; ++i) {
    bool set = ((code >> i) & 1u) != 0;
    bool previousSet = ((code >> ((i + 7) % 8)) & 1u) != 0;
    if (!set || previousSet) continue;
    int chosen = i;
    for (int j = i; ((code >> (j % 8)) & 1u) != 0 && j < i + 8; ++j) {
      if (j % 2 == 0) {
        chosen = j % 8;
        break;
      }
    }
    starts.push_back(index + offsets_[static_cast<std::size_t>(chosen)]);
  }
  if (starts.empty() && code != 0) {
    // A closed ring of neighbours has no run start: take any.
    for (int i = 0; i < 8; ++i) {
      if ((code >> i) & 1u) {
        starts.push_back(index + offsets_[static_cast<std::size_t>(i)]);
        break;
      }
    }
  }
  return starts;
}

std::vector<std::ptrdiff_t> SkeletonTracer::neighbours(std::ptrdiff_t index) const {
  std::vector<std::ptrdiff_t> result;
  for (std::ptrdiff_t offset : offsets_) {
    if (skeleton_.values[static_cast<std::size_t>(index + offset)]) result.push_back(index + offset);
  }
  return result;
}

}  // namespace qelo
