// SPDX-License-Identifier: MIT
#pragma once
/// Deciding whether two templates come from one finger: the matcher's score
/// against a threshold chosen for a false match rate, and the ranking of a
/// gallery against one probe.

#include <string>
#include <utility>
#include <vector>

#include "minutia.h"

namespace qelo_template {

/// The false match rate a decision takes when none is given: 1 in 10,000.
constexpr double kDefaultFalseMatchRate = 1e-4;
/// The rates the thresholds are calibrated for, from the most to the least
/// lenient; others in between are interpolated.
constexpr double kLargestFalseMatchRate = 1e-1;
constexpr double kSmallestFalseMatchRate = 1e-4;

/// Reads a false match rate written as a fraction ("0.0001", "1e-4"), a
/// percentage ("0.01%") or one in N ("1:10000", "1/10000"). Throws
/// std::runtime_error unless it lies between 1 in 10,000 and 1 in 10.
double parseFalseMatchRate(const std::string& text);

/// Returns the score at or above which two templates are taken for one finger,
/// so that about `falseMatchRate` of pairs of different fingers reach it.
double scoreThreshold(double falseMatchRate);

/// Returns `rate` for people: "1 in 10000 (0.01 %)".
std::string describeFalseMatchRate(double rate);

/// One gallery template and its score against the probe.
struct RankedTemplate {
  std::string name;
  double score = 0.0;
};

/// Scores every template of `gallery` against `probe` and returns them best
/// first; equal scores keep the gallery's order.
std::vector<RankedTemplate> rankGallery(
    const qelo::FingerView& probe,
    const std::vector<std::pair<std::string, qelo::FingerView>>& gallery);

}  // namespace qelo_template
