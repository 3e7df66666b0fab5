// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "image_planes.h"
#include "orientation_field.h"

namespace qelo {

/// Shortest and longest ridge period (pixels from ridge to ridge) taken as real.
constexpr float kMinimumRidgePeriod = 4.0f;
constexpr float kMaximumRidgePeriod = 16.0f;

/// The ridge period per block, and how it was measured.
struct RidgePeriod {
  Grid<float> period;
  /// Peak spacing is exact on smooth ridges, but pores and grain that survive
  /// the profile's smoothing add peaks to it. Where, over the image, the peaks
  /// lie clearly closer than the profiles' autocorrelation says, the period is
  /// that of the autocorrelation, and this is true.
  bool byAutocorrelation = false;
};

/// Ridge period in pixels per block, measured across the ridges in a window
/// about each foreground block (the mean spacing of the profile's peaks, or
/// the lag of its autocorrelation's first peak, see RidgePeriod), smoothed
/// over neighbouring blocks; blocks without a clear measure take the median of
/// the image (9 if none has one).
RidgePeriod estimateRidgePeriod(const PaddedImage& normalized, const OrientationField& field,
                                const Grid<uint8_t>& foreground);

}  // namespace qelo
