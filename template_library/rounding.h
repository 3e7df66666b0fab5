// SPDX-License-Identifier: MIT
#pragma once
/// Rounding to the nearest integer, halves away from zero, without a call
/// into the maths library.

namespace qelo {

/// The integer nearest to `value`, halves away from zero; the same result as
/// std::lround for every |value| below 2^31.
inline int roundToInt(double value) {
  int truncated = static_cast<int>(value);
  // The difference is exact: a double and its integer part share their bits.
  double fraction = value - static_cast<double>(truncated);
  if (fraction >= 0.5) return truncated + 1;
  if (fraction <= -0.5) return truncated - 1;
  return truncated;
}

}  // namespace qelo
