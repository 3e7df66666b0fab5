// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace synth {

/// Kind of a minutia: where a ridge stops, or where it splits in two.
enum class MinutiaType { Ending, Bifurcation };

/// A minutia in image coordinates (pixels, origin top-left, y down). `direction` is in
/// radians, counter-clockwise from +x as the image is displayed (atan2(-dy, dx)), in
/// [0, 2 pi). An ending points from its end into the ridge body; a bifurcation points into
/// the valley between its two branches, away from the stem.
struct Minutia {
  double x = 0.0;
  double y = 0.0;
  double direction = 0.0;
  MinutiaType type = MinutiaType::Ending;
};

/// "ending" or "bifurcation".
std::string minutiaTypeName(MinutiaType type);

/// Wraps an angle in radians into [0, 2 pi).
double normalizeDirection(double radians);

}  // namespace synth
