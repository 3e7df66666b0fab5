// SPDX-License-Identifier: MIT
#pragma once
/// Angle constants shared by the extractor, the record writer and the matcher.

namespace qelo {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegree = kPi / 180.0;

}  // namespace qelo
