// SPDX-License-Identifier: MIT
#pragma once
/// Lines of pixels along the image edge that the sensor, not the finger, has
/// drawn.

#include <cstdint>
#include <vector>

namespace qelo {

/// How many of the outermost lines of pixels on each side are sensor lines.
struct EdgeLines {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  bool any() const { return top + bottom + left + right > 0; }
};

/// The deepest of the outermost kMaximumEdgeLines lines of each side behind
/// which the grey levels step by far more than between the lines further in:
/// a dark or bright column or row of the sensor's own, which a print never
/// draws (its ridges change from line to line about as much at the edge as
/// inside it). Left as they are, such lines pass for a ridge or a valley along
/// the edge, which ridges meeting it fork from or end at.
EdgeLines findSensorEdgeLines(const uint8_t* pixels, int width, int height);

/// The image with the sensor lines of `lines` replaced by the mirror image of
/// the lines inside them, about the first line kept.
std::vector<uint8_t> withEdgeLinesMirrored(const uint8_t* pixels, int width, int height,
                                           const EdgeLines& lines);

/// At most this many lines of a side count as sensor lines.
constexpr int kMaximumEdgeLines = 3;

}  // namespace qelo
