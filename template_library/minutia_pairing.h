// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <vector>

#include "minutia.h"

namespace qelo {

/// How well found minutiae agree with expected ones.
struct PairingCounts {
  std::size_t paired = 0;    ///< found minutiae paired with an expected one
  std::size_t found = 0;     ///< all found minutiae
  std::size_t expected = 0;  ///< all expected minutiae
  std::size_t sameType = 0;  ///< pairs whose types agree
  /// Of each pair, in the order paired: the distance in pixels and the
  /// difference of directions in radians (0 to π).
  std::vector<double> distances;
  std::vector<double> angleErrors;
};

/// Pairs each expected minutia with at most one found minutia of any type
/// within `maximumDistance` pixels and `maximumAngle` radians, closest pairs
/// first, in the same coordinate frame (no alignment).
PairingCounts pairMinutiae(const std::vector<Minutia>& found, const std::vector<Minutia>& expected,
                           double maximumDistance, double maximumAngle);

}  // namespace qelo
