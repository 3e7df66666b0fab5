#pragma once
#include <cstdint>

#include "image_planes.h"
#include "orientation_field.h"

namespace qelo {

/// Shortest and longest ridge period (pixels from ridge to ridge) taken as real.
constexpr float kMinimumRidgePeriod = 4.0f;
constexpr float kMaximumRidgePeriod = 16.0f;

/// Ridge period in pixels per block, measured across the ridges in a window
/// about each foreground block, smoothed over neighbouring blocks; blocks
/// without a clear measure take the median of the image (9 if none has one).
Grid<float> estimateRidgePeriod(const PaddedImage& normalized, const OrientationField& field,
                                const Grid<uint8_t>& foreground);

}  // namespace qelo
