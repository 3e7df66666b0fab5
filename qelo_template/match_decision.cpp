// SPDX-License-Identifier: MIT
#include "match_decision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "matcher.h"

namespace qelo_template {
namespace {

struct CalibratedThreshold {
  double falseMatchRate;
  double score;
};

// The scores that pairs of different fingers reach at each rate, measured by
// match_calibration over templates that qelo-cli made of the public FVC2000
// (DB2, DB4), FVC2002 (DB1, DB4) and FVC2004 (DB1, DB3) B sets and a CrossMatch
// sample set, one template an image: 616 images, 2,156 genuine and 25,984
// impostor pairs within the sets. Pooled false non-match rates at these
// thresholds: 1.2 %, 3.2 %, 6.8 % and 11.1 %; equal error rate 2.5 %. The
// smallest rate rests on the three highest impostor scores, so it is the
// least sure.
constexpr CalibratedThreshold kThresholds[] = {
    {1e-1, 0.0161},
    {1e-2, 0.0279},
    {1e-3, 0.0413},
    {1e-4, 0.0555},
};

double parseNumber(const std::string& text, const std::string& whole) {
  std::size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(value)) {
    throw std::runtime_error("not a false match rate: '" + whole + "'");
  }
  return value;
}

}  // namespace

double parseFalseMatchRate(const std::string& text) {
  double rate = 0.0;
  const std::size_t separator = text.find_first_of(":/");
  if (!text.empty() && text.back() == '%') {
    rate = parseNumber(text.substr(0, text.size() - 1), text) / 100.0;
  } else if (separator != std::string::npos) {
    const double one = parseNumber(text.substr(0, separator), text);
    const double many = parseNumber(text.substr(separator + 1), text);
    rate = many > 0.0 ? one / many : -1.0;
  } else {
    rate = parseNumber(text, text);
  }
  // A hair of tolerance, so that "1:10000" written as 0.0001 in any form passes.
  if (!(rate >= kSmallestFalseMatchRate * (1 - 1e-9) &&
        rate <= kLargestFalseMatchRate * (1 + 1e-9))) {
    throw std::runtime_error("the false match rate '" + text +
                             "' lies outside the calibrated range, 1 in 10000 to 1 in 10");
  }
  return std::clamp(rate, kSmallestFalseMatchRate, kLargestFalseMatchRate);
}

double scoreThreshold(double falseMatchRate) {
  const double rate = std::clamp(falseMatchRate, kSmallestFalseMatchRate, kLargestFalseMatchRate);
  for (std::size_t i = 1; i < std::size(kThresholds); ++i) {
    const CalibratedThreshold& lenient = kThresholds[i - 1];
    const CalibratedThreshold& strict = kThresholds[i];
    if (rate >= strict.falseMatchRate) {
      // Linear in the logarithm of the rate between two calibrated points.
      const double t = std::log(lenient.falseMatchRate / rate) /
                       std::log(lenient.falseMatchRate / strict.falseMatchRate);
      return lenient.score + t * (strict.score - lenient.score);
    }
  }
  return kThresholds[std::size(kThresholds) - 1].score;
}

std::string describeFalseMatchRate(double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "1 in %.0f (%g %%)", 1.0 / rate, rate * 100.0);
  return text;
}

std::vector<RankedTemplate> rankGallery(
    const qelo::FingerView& probe,
    const std::vector<std::pair<std::string, qelo::FingerView>>& gallery) {
  std::vector<RankedTemplate> ranking;
  ranking.reserve(gallery.size());
  for (const auto& [name, view] : gallery) ranking.push_back({name, qelo::matchScore(probe, view)});
  std::stable_sort(
      ranking.begin(), ranking.end(),
      [](const RankedTemplate& a, const RankedTemplate& b) { return a.score > b.score; });
  return ranking;
}

}  // namespace qelo_template
