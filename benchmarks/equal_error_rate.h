// SPDX-License-Identifier: MIT
#pragma once
/// The equal error rate of a matcher over scored comparisons, and its false non-match
/// rate at a given false match rate.

#include <vector>

namespace benchmark_support {

/// The rate where false accepts and false rejects meet, in percent: at each score taken
/// as threshold, impostors at or above it are accepted and genuine ones below it
/// rejected, and the threshold where the two rates lie closest gives their mean. 0 when
/// either list is empty. Scores may be on any scale.
double equalErrorRate(const std::vector<double>& genuine, const std::vector<double>& impostor);

/// The share of genuine scores rejected, in percent, at the lowest threshold that accepts
/// at most `falseMatchPercent` of the impostors (those at or above the threshold). 0 when
/// either list is empty.
double falseNonMatchRate(const std::vector<double>& genuine, const std::vector<double>& impostor,
                         double falseMatchPercent);

}  // namespace benchmark_support
