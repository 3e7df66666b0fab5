// SPDX-License-Identifier: MIT
#pragma once
/// A coarse summary of an impression's ridge-direction field and finger area,
/// small enough to keep beside its minutiae without keeping any pixels, and
/// how well two such summaries agree under an alignment.

#include <cstdint>
#include <vector>

#include "image_planes.h"
#include "matcher.h"

namespace qelo {

struct OrientationField;

/// Side of the blocks of a coarse field, in pixels: two extraction blocks.
constexpr int kCoarseBlockSize = 2 * kBlockSize;

/// One block of a coarse field.
struct CoarseBlock {
  uint8_t direction = 0;   ///< ridge direction k π / 256 (image frame, y down, atan2 of dy, dx)
  uint8_t coherence = 0;   ///< how clearly the ridges run one way, 0 to 255
  uint8_t foreground = 0;  ///< 1 where the block belongs to the finger area
};

/// The ridge directions and finger area of one image, per 16 x 16 pixel block.
struct CoarseField {
  int columns = 0;
  int rows = 0;
  std::vector<CoarseBlock> blocks;  ///< row by row

  /// True when no block belongs to the finger area.
  bool empty() const;
  /// The block at (`column`, `row`), which must lie inside the field.
  const CoarseBlock& at(int column, int row) const {
    return blocks[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column)];
  }
};

/// Summarises `field` and the finger-area blocks `foreground` (grids of the
/// extraction's block size, of the same shape): a coarse block is finger area
/// where at least two of its four blocks are, its direction the
/// coherence-weighted mean of theirs.
CoarseField summariseField(const OrientationField& field, const Grid<uint8_t>& foreground);

/// The convex outline of the finger area of `field` in pixels (corners of its
/// blocks); empty when it has none.
std::vector<PlanePoint> fingerOutline(const CoarseField& field);

/// How the ridge directions of two impressions agree where their finger areas
/// overlap once `secondOntoFirst` has carried the second onto the first.
struct FieldAgreement {
  /// Coherence-weighted mean of cos 2Δ over the overlap, Δ the gap between
  /// the two directions: 1 for parallel ridges throughout, 0 for unrelated ones.
  double agreement = 0.0;
  /// Blocks of the first field whose centre falls on finger area of the second.
  int overlap = 0;
  /// Coherence-weighted share of the overlap where the directions differ by
  /// more than 20 degrees.
  double discordance = 0.0;
};

/// Compares `first` with `second` placed by `secondOntoFirst`; no overlap
/// gives agreement 0.
FieldAgreement compareFields(const CoarseField& first, const CoarseField& second,
                             const RigidTransform& secondOntoFirst);

}  // namespace qelo
