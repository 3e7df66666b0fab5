// SPDX-License-Identifier: MIT
#pragma once
/// The minutiae of one fingerprint view, as the extractor finds them and as
/// a finger minutiae record holds them.

#include <cstdint>
#include <vector>

namespace qelo {

/// Kind of a minutia; the values are the record's 2-bit type codes.
enum class MinutiaType : uint8_t { Other = 0, Ending = 1, Bifurcation = 2 };

/// One minutia in image pixels (x to the right, y downwards, origin at the top
/// left). `angle` is in radians in [0, 2π), counter-clockwise from the +x axis
/// as the image is displayed: a ridge ending points from the ending into its
/// ridge, a bifurcation between its two branches, away from the stem.
struct Minutia {
  int x = 0;
  int y = 0;
  double angle = 0.0;
  MinutiaType type = MinutiaType::Other;
  uint8_t quality = 0;  ///< 0 to 100
};

/// One finger view: the image size, what the record says about the finger and
/// its minutiae.
struct FingerView {
  int width = 0;
  int height = 0;
  uint8_t fingerPosition = 0;  ///< 0 unknown, 1 to 10 the fingers
  uint8_t impressionType = 0;  ///< 0 live-scan plain
  uint8_t quality = 0;         ///< 0 to 100
  std::vector<Minutia> minutiae;
};

}  // namespace qelo
