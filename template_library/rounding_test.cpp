// SPDX-License-Identifier: MIT
#include "rounding.h"

#include <gtest/gtest.h>

namespace qelo {
namespace {

TEST(Rounding, RoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    double value;
    int expected;
  };
  const Case kCases[] = {
      {0.0, 0},
      {0.49999999999999994, 0},
      {0.5, 1},
      {1.5, 2},
      {2.5, 3},
      {-0.5, -1},
      {-1.5, -2},
      {-2.4, -2},
      {-2.6, -3},
      {7.0, 7},
      {-7.0, -7},
      {1e9 + 0.5, 1000000001},
      {-1e9 - 0.5, -1000000001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    EXPECT_EQ(roundToInt(c.value), c.expected);
  }
}

}  // namespace
}  // namespace qelo
