// SPDX-License-Identifier: MIT
#include "match_decision.h"

#include <gtest/gtest.h>

#include "test_records.h"

namespace qelo_template {
namespace {

// Checks that false match rates are read and described correctly, that the score threshold rises
// as the rate falls, and that a gallery comes back best first. The rate checks feed one parser
// good and bad text. The ranking check runs the matcher on views from testView and judges the
// scores with scoreThreshold.
TEST(FalseMatchRate, ReadsFractionsPercentagesAndOneInN) {
  struct Case {
    const char* text;
    double rate;
  };
  const Case kCases[] = {
      {"0.0001", 1e-4},  {"1e-3", 1e-3},   {"0.01%", 1e-4}, {"1%", 1e-2},
      {"1:10000", 1e-4}, {"1/1000", 1e-3}, {"0.1", 0.1},    {"1:10", 0.1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(parseFalseMatchRate(c.text), c.rate, c.rate * 1e-12);
  }
}

TEST(FalseMatchRate, RejectsRatesOutsideTheCalibratedRangeAndNonNumbers) {
  // These fail in different ways: "nan" is not finite, "0.01x" leaves a character unread, "1:" has
  // an empty second part, and "1:0" becomes a rate of -1 instead of a division by zero.
  for (const char* text :
       {"0", "1", "0.5", "1e-5", "1:100000", "1:0", "-0.01", "x", "", "%", "0.01x", "1:", "nan"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parseFalseMatchRate(text), std::runtime_error);
  }
}

TEST(ScoreThreshold, RisesAsTheFalseMatchRateFalls) {
  const double rates[] = {1e-1, 3e-2, 1e-2, 1e-3, 3e-4, 1e-4};
  for (std::size_t i = 1; i < std::size(rates); ++i) {
    SCOPED_TRACE(rates[i]);
    EXPECT_GT(scoreThreshold(rates[i]), scoreThreshold(rates[i - 1]));
  }
  // Between two calibrated rates, the threshold lies between theirs.
  EXPECT_GT(scoreThreshold(3e-3), scoreThreshold(1e-2));
  EXPECT_LT(scoreThreshold(3e-3), scoreThreshold(1e-3));
}

TEST(FalseMatchRate, IsDescribedAsOneInNAndAsAPercentage) {
  EXPECT_EQ(describeFalseMatchRate(1e-4), "1 in 10000 (0.01 %)");
  EXPECT_EQ(describeFalseMatchRate(1e-2), "1 in 100 (1 %)");
}

TEST(Gallery, RanksTheSameFingerFirst) {
  const qelo::FingerView probe = testView(3);
  // The match sits in the middle, so merely keeping the gallery's order would fail.
  const std::vector<std::pair<std::string, qelo::FingerView>> gallery = {
      {"other-1", testView(1)}, {"same", testView(3)}, {"other-2", testView(2)}};
  const std::vector<RankedTemplate> ranking = rankGallery(probe, gallery);
  ASSERT_EQ(ranking.size(), 3u);
  EXPECT_EQ(ranking[0].name, "same");
  EXPECT_GT(ranking[0].score, scoreThreshold(kDefaultFalseMatchRate));
  EXPECT_GE(ranking[1].score, ranking[2].score);
  // This is the second-best score, so the third lies below the threshold too.
  EXPECT_LT(ranking[1].score, scoreThreshold(kDefaultFalseMatchRate));
}

}  // namespace
}  // namespace qelo_template
