// SPDX-License-Identifier: MIT
#include "synthetic_prints/minutia.h"

#include <cmath>

#include "synthetic_prints/angles.h"

namespace synth {

std::string minutiaTypeName(MinutiaType type) {
  return type == MinutiaType::Ending ? "ending" : "bifurcation";
}

double normalizeDirection(double radians) {
  double wrapped = std::fmod(radians, 2.0 * kPi);
  if (wrapped < 0.0) wrapped += 2.0 * kPi;
  // fmod of a tiny negative value can round up to exactly 2 pi.
  return wrapped >= 2.0 * kPi ? 0.0 : wrapped;
}

}  // namespace synth
