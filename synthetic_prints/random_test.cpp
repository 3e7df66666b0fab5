// SPDX-License-Identifier: MIT
#include "synthetic_prints/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace synth {
namespace {

TEST(Random, RepeatsItsSequenceForTheSameSeed) {
  Random first(42), second(42), other(43);
  bool differs = false;
  for (int draw = 0; draw < 100; ++draw) {
    const double value = first.uniform();
    EXPECT_EQ(value, second.uniform());
    differs = differs || value != other.uniform();
  }
  EXPECT_TRUE(differs);
}

TEST(Random, FollowsTheStandardEngineSequence) {
  // The language fixes the 10000th output of a default-seeded 64-bit Mersenne twister;
  // uniform() keeps its top 53 bits.
  Random random(5489);
  for (int draw = 1; draw < 10000; ++draw) random.next();
  EXPECT_EQ(random.uniform(), static_cast<double>(9981545732273789042ull >> 11) / 9007199254740992.0);
}

TEST(Random, DrawsStayInTheirRanges) {
  Random random(7);
  for (int draw = 0; draw < 10000; ++draw) {
    const double value = random.uniform(-2.0, 3.0);
    EXPECT_GE(value, -2.0);
    EXPECT_LT(value, 3.0);
    const int whole = random.uniformInt(-1, 1);
    EXPECT_GE(whole, -1);
    EXPECT_LE(whole, 1);
  }
}

TEST(Random, NormalHasUnitSpread) {
  Random random(11);
  double sum = 0.0, squares = 0.0;
  constexpr int kCount = 20000;
  for (int draw = 0; draw < kCount; ++draw) {
    const double value = random.normal();
    sum += value;
    squares += value * value;
  }
  EXPECT_NEAR(sum / kCount, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(squares / kCount), 1.0, 0.05);
}

TEST(MixSeeds, GivesDifferentStreamsForNeighbouringSeeds) {
  EXPECT_NE(mixSeeds(1, 2), mixSeeds(2, 1));
  EXPECT_NE(mixSeeds(1, 2), mixSeeds(1, 3));
  EXPECT_EQ(mixSeeds(1, 2), mixSeeds(1, 2));
}

}  // namespace
}  // namespace synth
