// SPDX-License-Identifier: MIT
#include "ridge_enhancement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "normalization.h"
#include "orientation_field.h"
#include "ridge_frequency.h"
#include "test_images.h"

namespace qelo {
namespace {

constexpr int kSide = 160;
constexpr double kPeriod = 9.0;

// Ridges broken every `spacing` pixels by a light gap `gap` pixels long, as heavy grain
// and dry skin leave them: rows of dark dots along each ridge's line.
test::TestImage dottedRidges(double ridgeAngle, int gap, int spacing) {
  test::TestImage image = test::stripeImage(kSide, kSide, kPeriod, ridgeAngle);
  const double alongX = std::cos(ridgeAngle);
  const double alongY = -std::sin(ridgeAngle);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double along = x * alongX + y * alongY + 1000.0;
      if (static_cast<int>(along) % spacing < gap) {
        image.pixels[static_cast<std::size_t>(y) * kSide + x] = 200;
      }
    }
  }
  return image;
}

// Valley pixels on the ridges' centre lines in the middle of the image.
int breaksAlongRidges(const BinaryImage& ridges, const test::TestImage& clean) {
  int breaks = 0;
  for (int y = 40; y < kSide - 40; ++y) {
    for (int x = 40; x < kSide - 40; ++x) {
      if (clean.pixels[static_cast<std::size_t>(y) * kSide + x] < 40 && !ridges.at(x, y)) ++breaks;
    }
  }
  return breaks;
}

struct Breaks {
  int standard = 0;
  int longer = 0;
};

Breaks breaksOfBothSmoothings(double angle, int gap) {
  const test::TestImage image = dottedRidges(angle, gap, 10);
  const test::TestImage clean = test::stripeImage(kSide, kSide, kPeriod, angle);
  PaddedImage normalized = normalizeContrast(image.pixels.data(), kSide, kSide);
  OrientationField field = estimateOrientation(normalized);
  Grid<uint8_t> foreground(field.coherence.columns, field.coherence.rows, 1);
  Grid<float> period(field.coherence.columns, field.coherence.rows, static_cast<float>(kPeriod));
  return {breaksAlongRidges(
              enhanceRidges(normalized, field, period, foreground, AlongRidgeSmoothing::Standard),
              clean),
          breaksAlongRidges(
              enhanceRidges(normalized, field, period, foreground, AlongRidgeSmoothing::Long),
              clean)};
}

TEST(RidgeEnhancement, JoinsShortBreaksAlongRidgesWithEitherSmoothing) {
  for (const double angle : {0.0, 0.4, 1.0, 2.2}) {
    for (const int gap : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << ", gap " << gap);
      const Breaks breaks = breaksOfBothSmoothings(angle, gap);
      EXPECT_EQ(breaks.standard, 0);
      EXPECT_EQ(breaks.longer, 0);
    }
  }
}

// Grainy prints get the longer smoothing because it joins dots that the standard one
// leaves apart; it never breaks a ridge the standard one joins.
TEST(RidgeEnhancement, LongerSmoothingJoinsWiderBreaks) {
  Breaks total;
  for (const double angle : {0.0, 0.4, 1.0, 2.2}) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    const Breaks breaks = breaksOfBothSmoothings(angle, 4);
    EXPECT_LE(breaks.longer, breaks.standard);
    total.standard += breaks.standard;
    total.longer += breaks.longer;
  }
  EXPECT_LT(total.longer, total.standard);
}

// The response handed out is the one the ridge map was binarised from: ridge
// exactly where it is positive, 0 outside the foreground.
TEST(RidgeEnhancement, HandsOutTheResponseBehindTheRidges) {
  const test::TestImage image = test::stripeImage(kSide, kSide, kPeriod, 0.4);
  PaddedImage normalized = normalizeContrast(image.pixels.data(), kSide, kSide);
  OrientationField field = estimateOrientation(normalized);
  Grid<uint8_t> foreground(field.coherence.columns, field.coherence.rows, 1);
  for (int column = 0; column < foreground.columns / 2; ++column) {
    for (int row = 0; row < foreground.rows; ++row) foreground.at(column, row) = 0;
  }
  Grid<float> period(field.coherence.columns, field.coherence.rows, static_cast<float>(kPeriod));
  RidgeResponse response;
  const BinaryImage ridges = enhanceRidges(normalized, field, period, foreground,
                                           AlongRidgeSmoothing::Standard, &response);
  ASSERT_EQ(response.width, kSide);
  ASSERT_EQ(response.height, kSide);
  int mismatches = 0;
  int outsideNonZero = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!foreground.at(x / kBlockSize, y / kBlockSize)) {
        outsideNonZero += response.at(x, y) != 0.0f;
        continue;
      }
      mismatches += (response.at(x, y) > 0.0f) != (ridges.at(x, y) == 1);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(outsideNonZero, 0);
  const BinaryImage without = enhanceRidges(normalized, field, period, foreground);
  EXPECT_EQ(without.values, ridges.values);
}

}  // namespace
}  // namespace qelo
