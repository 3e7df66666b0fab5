#pragma once
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Margin of the normalised image: the reach of the smoothing along the
/// ridges, the widest filter that reads it directly.
constexpr int kFilterMargin = 4;

/// Local contrast normalisation: (local mean - pixel) / local deviation over a
/// square window about two ridge periods wide, clamped to [-3, 3]. Ridges,
/// which are dark, become positive; flat areas stay near 0.
PaddedImage normalizeContrast(const uint8_t* pixels, int width, int height);

}  // namespace qelo
