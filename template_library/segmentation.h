// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "image_planes.h"

namespace qelo {

/// Which blocks hold the finger.
struct Segmentation {
  Grid<uint8_t> foreground;  ///< 1 for blocks of the finger area
  Grid<uint8_t> interior;    ///< foreground blocks whose 8 neighbours are foreground too
  Grid<float> contrast;      ///< grey-level deviation over the 3 x 3 blocks about each block
};

/// Separates the finger from the background: blocks with enough grey-level
/// contrast (a fixed minimum and a share of the image's 90th percentile) and
/// ridge coherence, smoothed by majority; then blocks whose coherence shows
/// only once the `normalized` image is blurred twice, where they lie two
/// blocks or more inside such an area; holes filled, and only the main
/// connected areas kept (the largest and any of at least a quarter of its
/// size). An image without ridges has no foreground.
Segmentation segmentForeground(const uint8_t* pixels, int width, int height,
                               const Grid<float>& coherence, const PaddedImage& normalized);

}  // namespace qelo
