// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "synthetic_prints/minutia.h"

namespace synth {

/// The minutiae a plain skeleton scan finds, and the pixels where it looked.
struct SkeletonMinutiae {
  std::vector<Minutia> minutiae;
  /// Per pixel, 1 where the finger area is wide enough round the point for minutiae to be
  /// looked for, 0 elsewhere.
  std::vector<std::uint8_t> searched;
};

/// Minutiae found the plain way, independently of how the image was made: local-mean
/// binarisation, thinning, and the crossing number of each skeleton pixel. Only points well
/// inside the finger area are reported. Used by tests to check the ground truth.
SkeletonMinutiae findSkeletonMinutiae(int width, int height,
                                      const std::vector<std::uint8_t>& pixels);

}  // namespace synth
