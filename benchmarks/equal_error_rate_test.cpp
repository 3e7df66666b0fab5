// SPDX-License-Identifier: MIT
#include "equal_error_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace benchmark_support {
namespace {

struct RateCase {
  const char* name;
  std::vector<double> genuine;
  std::vector<double> impostor;
  double rate;  // percent
};

TEST(EqualErrorRate, MeetsWhereFalseAcceptsAndFalseRejectsCross) {
  const RateCase cases[] = {
      {"scores apart", {0.5, 0.6, 0.9}, {0.0, 0.1, 0.2}, 0.0},
      // A genuine score equal to the highest impostor score: at that threshold both
      // are accepted, just above it the genuine one is rejected alone.
      {"a tie at the border", {0.2, 0.6, 0.9, 0.9}, {0.0, 0.1, 0.2, 0.2}, 12.5},
      {"one genuine among the impostors", {0.05, 0.6, 0.7, 0.8}, {0.0, 0.1, 0.2, 0.3}, 25.0},
      {"the same scores", {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, 50.0},
      {"scores reversed", {0.0, 0.1}, {0.8, 0.9}, 100.0},
      // Scores of a matcher that counts rather than scores in [0, 1].
      {"counts", {40, 55, 70}, {2, 3, 45}, 33.3333},
      {"no impostors", {0.5}, {}, 0.0},
      {"no genuine scores", {}, {0.5}, 0.0},
  };
  for (const RateCase& c : cases) {
    EXPECT_NEAR(equalErrorRate(c.genuine, c.impostor), c.rate, 1e-3) << c.name;
  }
}

struct NonMatchCase {
  const char* name;
  std::vector<double> genuine;
  std::vector<double> impostor;
  double falseMatchPercent;
  double rate;  // percent
};

TEST(FalseNonMatchRate, RejectsTheGenuineScoresBelowTheThresholdOfThatFalseMatchRate) {
  const std::vector<double> impostors = {0, 1, 2, 3, 4, 5, 6, 7, 8, 30};  // 10 % at 30
  const NonMatchCase cases[] = {
      {"no impostor accepted", {10, 20, 31, 40}, impostors, 1.0, 50.0},
      {"one impostor in ten accepted", {10, 20, 31, 40}, impostors, 10.0, 0.0},
      // A genuine score tied with the highest rejected impostor is rejected with it.
      {"a tie with the highest rejected impostor", {30, 40}, impostors, 1.0, 50.0},
      {"ties among impostors reject them all", {5, 9}, {5, 5, 5, 5}, 30.0, 50.0},
      {"every impostor may be accepted", {0, 1}, {3}, 100.0, 0.0},
      {"no impostors", {1}, {}, 1.0, 0.0},
  };
  for (const NonMatchCase& c : cases) {
    EXPECT_NEAR(falseNonMatchRate(c.genuine, c.impostor, c.falseMatchPercent), c.rate, 1e-9)
        << c.name;
  }
}

}  // namespace
}  // namespace benchmark_support
