// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Margin of the normalised image: the reach of the smoothing along the
/// ridges, the widest filter that reads it directly.
constexpr int kFilterMargin = 4;

/// Fixed-point scale of the normalised image: a stored value v stands for
/// v / kNormalizedScale. A power of two, so that float arithmetic on stored
/// values gives exactly kNormalizedScale (or its square, for products) times
/// what it gives on the values they stand for; thresholds scale the same way.
constexpr float kNormalizedScale = 8192.0f;

/// Local contrast normalisation: (local mean - pixel) / local deviation over a
/// square window about two ridge periods wide, clamped to [-3, 3], stored at
/// kNormalizedScale rounded to the nearest step. Ridges, which are dark,
/// become positive; flat areas stay near 0.
PaddedImage normalizeContrast(const uint8_t* pixels, int width, int height);

}  // namespace qelo
