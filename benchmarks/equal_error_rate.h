#pragma once
/// The equal error rate of a matcher over scored comparisons.

#include <vector>

namespace benchmark_support {

/// The rate where false accepts and false rejects meet, in percent: at each score taken
/// as threshold, impostors at or above it are accepted and genuine ones below it
/// rejected, and the threshold where the two rates lie closest gives their mean. 0 when
/// either list is empty. Scores may be on any scale.
double equalErrorRate(const std::vector<double>& genuine, const std::vector<double>& impostor);

}  // namespace benchmark_support
