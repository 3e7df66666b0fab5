// SPDX-License-Identifier: MIT
#pragma once
/// One line of figures per set of images: failures, median minutiae, and the error rates
/// of our matcher and, where a bozorth3 executable is given, of that outside matcher over
/// the same comparisons: all pairs of single images, and impressions 1 to 3 enrolled with
/// 4 to 8 probed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bozorth3_judge.h"
#include "enrollment_trials.h"
#include "image_samples.h"

namespace benchmark_support {

/// One matcher's rates over one set, in percent.
struct MatcherRates {
  double equalErrorRate = 0.0;  // all pairs of single images
  double falseNonMatchAtOnePercent = 0.0;
  double enrolledOne = 0.0;  // equal error rates of the enrollment trial's templates
  double enrolledBestOfThree = 0.0;
  double enrolledFused = 0.0;
};

struct SetSummary {
  std::string name;
  std::size_t images = 0;
  std::size_t failures = 0;
  double medianMinutiae = 0.0;  // over the images that did not fail
  MatcherRates ours;
  std::optional<MatcherRates> bozorth3;
};

/// Sums up `samples` with the enrollment trial `firstTrial` (impressions 1 to 3 enrolled),
/// judged by our matcher and, when `judge` is given, by bozorth3 as well. A failed
/// extraction scores 0 against everything. Fails (nothing, with `error` set) when the
/// judge fails.
std::optional<SetSummary> summariseSet(const std::string& name, const std::vector<Sample>& samples,
                                       const EnrollmentScores& firstTrial, Bozorth3Judge* judge,
                                       std::string& error);

/// Prints `summaries` as a table, one row per set and matcher.
void printSummaryTable(const std::vector<SetSummary>& summaries);

}  // namespace benchmark_support
