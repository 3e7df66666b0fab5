// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Offsets of the 8 neighbours in ring order N, NE, E, SE, S, SW, W, NW, for a
/// binary image of `stride` bytes a row.
inline std::array<std::ptrdiff_t, 8> ringOffsets(int stride) {
  const std::ptrdiff_t s = stride;
  return {-s, -s + 1, 1, s + 1, s, s - 1, -1, -s - 1};
}

/// The 8 neighbours of the pixel at `index` as a byte, bit i set for ring
/// position i (N, NE, E, SE, S, SW, W, NW); the pixels must be 0 or 1.
inline uint8_t neighbourCode(const BinaryImage& image, std::ptrdiff_t index) {
  const uint8_t* c = image.values.data() + index;
  const std::ptrdiff_t s = image.stride;
  return static_cast<uint8_t>(c[-s] | c[-s + 1] << 1 | c[1] << 2 | c[s + 1] << 3 | c[s] << 4 |
                              c[s - 1] << 5 | c[-1] << 6 | c[-s - 1] << 7);
}

namespace detail {

struct CrossingTable {
  uint8_t runs[256];
};

constexpr CrossingTable makeCrossingTable() {
  CrossingTable table{};
  for (int code = 0; code < 256; ++code) {
    int runs = 0;
    for (int i = 0; i < 8; ++i) {
      // A run starts where an unset position is followed by a set one.
      runs += ((code >> i) & 1) == 0 && ((code >> ((i + 1) % 8)) & 1) != 0;
    }
    table.runs[code] = static_cast<uint8_t>(runs);
  }
  return table;
}

inline constexpr CrossingTable kCrossingTable = makeCrossingTable();

}  // namespace detail

/// Number of separate runs of set neighbours around the ring (the crossing
/// number): 1 at a ridge ending, 2 along a ridge, 3 at a bifurcation.
inline int crossingNumber(uint8_t code) { return detail::kCrossingTable.runs[code]; }

/// Thins the ridges to 8-connected lines one pixel wide, keeping their
/// connectivity and their ends (Zhang-Suen, then removal of staircase corners).
void thinRidges(BinaryImage& ridges);

}  // namespace qelo
