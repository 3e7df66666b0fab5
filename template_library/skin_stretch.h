// SPDX-License-Identifier: MIT
#pragma once
/// The skin's stretch between two impressions placed rigidly on one another:
/// minutiae of one moved by the local mean of the gaps to the minutiae of the
/// other they correspond to.

#include <vector>

#include "matcher.h"

namespace qelo {

/// A minutia's place and direction (radians, the minutia convention) in a common frame.
struct OrientedPoint {
  PlanePoint point;
  double angle = 0.0;
};

/// Moves `moved` towards `fixed` in rounds, each from the correspondences (mutually
/// nearest minutiae close in place and direction) the previous one left.
void followStretch(std::vector<OrientedPoint>& moved, const std::vector<OrientedPoint>& fixed);

}  // namespace qelo
