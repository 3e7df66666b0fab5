// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <vector>

#include "image_planes.h"
#include "orientation_field.h"

namespace qelo {

/// How far `enhanceRidges` smooths along the ridges. Grainy prints, whose
/// pores and specks break ridges into rows of dots, need the longer reach to
/// join the dots; on smooth prints the standard one matched better.
enum class AlongRidgeSmoothing { Standard, Long };

/// The band-pass response that the ridge map is binarised from, one value a
/// pixel, row by row; 0 where no filter ran.
struct RidgeResponse {
  int width = 0;
  int height = 0;
  std::vector<float> values;
  float at(int x, int y) const {
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

/// Binarised ridges: the normalised image is smoothed along the local ridge
/// direction and band-pass filtered across it at the local ridge period (an
/// oriented, separable Gabor-like filter); pixels of foreground blocks with a
/// positive response are ridge (1), all others 0.
BinaryImage enhanceRidges(const PaddedImage& normalized, const OrientationField& field,
                          const Grid<float>& period, const Grid<uint8_t>& foreground,
                          AlongRidgeSmoothing smoothing = AlongRidgeSmoothing::Standard,
                          RidgeResponse* response = nullptr);

}  // namespace qelo
