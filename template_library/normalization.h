#pragma once
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Margin of the normalised image: the widest reach of the oriented filters.
constexpr int kFilterMargin = 16;

/// Local contrast normalisation: (local mean - pixel) / local deviation over a
/// square window about two ridge periods wide, clamped to [-3, 3]. Ridges,
/// which are dark, become positive; flat areas stay near 0.
PaddedImage normalizeContrast(const uint8_t* pixels, int width, int height);

}  // namespace qelo
