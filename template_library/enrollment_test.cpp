// SPDX-License-Identifier: MIT
#include "enrollment.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "angles.h"

namespace qelo {
namespace {

// Minutiae on a jittered grid of a 300 x 400 finger area, the same for every call.
std::vector<Minutia> fingerMinutiae() {
  std::vector<Minutia> minutiae;
  uint32_t state = 12345;
  const auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % range);
  };
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 5; ++column) {
      minutiae.push_back({30 + 55 * column + next(20), 30 + 52 * row + next(20),
                          next(628) / 100.0, MinutiaType::Ending, 60});
    }
  }
  return minutiae;
}

// The part of the finger with y in [top, bottom), moved down by `shift` pixels.
FingerView impression(int top, int bottom, int shift) {
  FingerView view{300, 300, 0, 0, 70, {}};
  for (Minutia m : fingerMinutiae()) {
    if (m.y < top || m.y >= bottom) continue;
    m.y += shift;
    view.minutiae.push_back(m);
  }
  return view;
}

TEST(Enrollment, TagsTheResultWithTheFingerPosition) {
  Enrollment enrollment(4, 2);
  EXPECT_FALSE(enrollment.result());
  ASSERT_TRUE(enrollment.add(impression(0, 400, 0)));
  const std::optional<FingerView> result = enrollment.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->fingerPosition, 4);
  EXPECT_EQ(result->minutiae.size(), fingerMinutiae().size());
}

TEST(Enrollment, FusesImpressionsOfTheUpperAndLowerFinger) {
  Enrollment enrollment(2, 2);
  // Both see the middle band; each alone misses a third of the finger.
  ASSERT_TRUE(enrollment.add(impression(0, 270, 20)));
  ASSERT_TRUE(enrollment.add(impression(120, 400, -100)));
  const std::optional<FingerView> result = enrollment.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->minutiae.size(), fingerMinutiae().size());
  EXPECT_GE(result->height, 360);
  for (const Minutia& m : result->minutiae) {
    EXPECT_GE(m.y, 0);
    EXPECT_LT(m.y, result->height);
    EXPECT_LT(m.angle, 2 * kPi);
  }
}

TEST(Enrollment, CountsImpressionsThatCannotContribute) {
  Enrollment enrollment(0, 3);
  ASSERT_TRUE(enrollment.add(FingerView{300, 300, 0, 0, 90, {}}));
  ASSERT_TRUE(enrollment.add(impression(0, 400, 0)));
  ASSERT_TRUE(enrollment.add(FingerView{300, 300, 0, 0, 0, {}}));
  EXPECT_EQ(enrollment.count(), 3u);
  const std::optional<FingerView> result = enrollment.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->minutiae.size(), fingerMinutiae().size());
}

// A noisy image can yield thousands of minutiae; an impression takes part with
// no more than its own record could hold, the best by quality.
TEST(Enrollment, KeepsTheBestMinutiaeARecordCanHoldOfEachImpression) {
  FingerView crowded{1000, 1000, 0, 0, 50, {}};
  for (int i = 0; i < 1000; ++i) {
    const auto quality = static_cast<uint8_t>(i % 2 == 0 ? 90 : 10);
    crowded.minutiae.push_back({20 + (i % 40) * 24, 20 + (i / 40) * 24, 0.0, MinutiaType::Ending,
                                quality});
  }
  Enrollment enrollment(0, 1);
  ASSERT_TRUE(enrollment.add(crowded));
  const std::optional<FingerView> result = enrollment.result();
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->minutiae.size(), 255u);
  for (const Minutia& m : result->minutiae) EXPECT_EQ(m.quality, 90);
}

TEST(Enrollment, TakesNoMoreImagesThanAnnounced) {
  Enrollment enrollment(0, 2);
  EXPECT_TRUE(enrollment.add(impression(0, 400, 0)));
  EXPECT_TRUE(enrollment.add(impression(0, 400, 0)));
  EXPECT_FALSE(enrollment.add(impression(0, 400, 0)));
  EXPECT_EQ(enrollment.count(), 2u);
}

}  // namespace
}  // namespace qelo
