#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Offsets of the 8 neighbours in ring order N, NE, E, SE, S, SW, W, NW, for a
/// binary image of `stride` bytes a row.
std::array<std::ptrdiff_t, 8> ringOffsets(int stride);

/// The 8 neighbours of the pixel at `index` as a byte, bit i set for ring
/// position i (N, NE, E, SE, S, SW, W, NW).
uint8_t neighbourCode(const BinaryImage& image, std::ptrdiff_t index);

/// Number of separate runs of set neighbours around the ring (the crossing
/// number): 1 at a ridge ending, 2 along a ridge, 3 at a bifurcation.
int crossingNumber(uint8_t code);

/// Thins the ridges to 8-connected lines one pixel wide, keeping their
/// connectivity and their ends (Zhang-Suen, then removal of staircase corners).
void thinRidges(BinaryImage& ridges);

}  // namespace qelo
