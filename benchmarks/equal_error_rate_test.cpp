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

}  // namespace
}  // namespace benchmark_support
