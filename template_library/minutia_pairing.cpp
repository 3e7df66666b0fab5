// SPDX-License-Identifier: MIT
#include "minutia_pairing.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "angles.h"
#include "elementary_functions.h"

namespace qelo {
namespace {

double angleBetween(double a, double b) {
  double difference = floatingRemainder(std::abs(a - b), kTwoPi);
  return std::min(difference, kTwoPi - difference);
}

}  // namespace

PairingCounts pairMinutiae(const std::vector<Minutia>& found, const std::vector<Minutia>& expected,
                           double maximumDistance, double maximumAngle) {
  std::vector<std::tuple<double, std::size_t, std::size_t>> candidates;
  for (std::size_t f = 0; f < found.size(); ++f) {
    for (std::size_t e = 0; e < expected.size(); ++e) {
      double distance = hypotenuse(found[f].x - expected[e].x, found[f].y - expected[e].y);
      if (distance <= maximumDistance &&
          angleBetween(found[f].angle, expected[e].angle) <= maximumAngle) {
        candidates.emplace_back(distance, f, e);
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<bool> foundUsed(found.size(), false);
  std::vector<bool> expectedUsed(expected.size(), false);
  PairingCounts counts;
  counts.found = found.size();
  counts.expected = expected.size();
  for (const auto& [distance, f, e] : candidates) {
    if (foundUsed[f] || expectedUsed[e]) continue;
    foundUsed[f] = true;
    expectedUsed[e] = true;
    ++counts.paired;
    counts.sameType += found[f].type == expected[e].type;
    counts.distances.push_back(distance);
    counts.angleErrors.push_back(angleBetween(found[f].angle, expected[e].angle));
  }
  return counts;
}

}  // namespace qelo
