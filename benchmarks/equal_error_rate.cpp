// SPDX-License-Identifier: MIT
#include "equal_error_rate.h"

#include <algorithm>
#include <cmath>

namespace benchmark_support {

// Turns genuine and impostor scores into error rates in percent, a score at or above the threshold
// counting as accepted. One function tries each distinct score as threshold and counts both kinds
// of error by binary search in sorted copies. The other goes straight to the highest impostor
// score that has to be rejected and counts the genuine scores not above it.
double equalErrorRate(const std::vector<double>& genuine, const std::vector<double>& impostor) {
  if (genuine.empty() || impostor.empty()) return 0.0;
  std::vector<double> thresholds = genuine;
  thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
  std::sort(thresholds.begin(), thresholds.end());
  // Above every score, so that everything is rejected at one threshold whatever the
  // matcher's scale.
  thresholds.push_back(std::max(1.0, thresholds.back()) + 1.0);
  thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
  std::vector<double> sortedGenuine = genuine;
  std::vector<double> sortedImpostor = impostor;
  std::sort(sortedGenuine.begin(), sortedGenuine.end());
  std::sort(sortedImpostor.begin(), sortedImpostor.end());
  // Larger than any gap between two shares, so the first threshold is always taken.
  double bestGap = 2.0;
  double rate = 0.0;
  for (const double threshold : thresholds) {
    const auto rejected = std::lower_bound(sortedGenuine.begin(), sortedGenuine.end(), threshold) -
                          sortedGenuine.begin();
    const auto accepted = sortedImpostor.end() -
                          std::lower_bound(sortedImpostor.begin(), sortedImpostor.end(), threshold);
    const double falseRejects = static_cast<double>(rejected) / static_cast<double>(genuine.size());
    const double falseAccepts = static_cast<double>(accepted) / static_cast<double>(impostor.size());
    const double gap = std::abs(falseRejects - falseAccepts);
    // Strictly smaller, so the lowest of equally good thresholds wins. For genuine 0.2, 0.6, 0.9,
    // 0.9 and impostors 0, 0.1, 0.2, 0.2, threshold 0.2 gives a gap of 0.5 and 0.6 gives 0.25,
    // hence a rate of 12.5.
    if (gap < bestGap) {
      bestGap = gap;
      rate = (falseRejects + falseAccepts) / 2.0;
    }
  }
  return 100.0 * rate;
}

double falseNonMatchRate(const std::vector<double>& genuine, const std::vector<double>& impostor,
                         double falseMatchPercent) {
  if (genuine.empty() || impostor.empty()) return 0.0;
  std::vector<double> sortedImpostor = impostor;
  std::sort(sortedImpostor.begin(), sortedImpostor.end());
  // Impostors that may be accepted; a threshold just above the highest impostor score
  // beyond them rejects those and everything tied with it.
  const auto allowed = static_cast<std::size_t>(
      std::floor(falseMatchPercent / 100.0 * static_cast<double>(impostor.size()) + 1e-9));
  if (allowed >= sortedImpostor.size()) return 0.0;
  // Four impostors of 5 at 30 percent allow one, yet the score picked is still 5, so all four are
  // rejected.
  const double highestRejected = sortedImpostor[sortedImpostor.size() - 1 - allowed];
  const auto rejected = std::count_if(genuine.begin(), genuine.end(),
                                      [&](double score) { return score <= highestRejected; });
  return 100.0 * static_cast<double>(rejected) / static_cast<double>(genuine.size());
}

}  // namespace benchmark_support
