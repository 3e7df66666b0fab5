// SPDX-License-Identifier: MIT
#include "ridge_frequency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "normalization.h"
#include "orientation_field.h"
#include "test_dice.h"
#include "test_images.h"

namespace qelo {
namespace {

struct MeasuredPeriod {
  float median;
  bool byAutocorrelation;
};

MeasuredPeriod measurePeriod(const test::TestImage& image) {
  PaddedImage normalized = normalizeContrast(image.pixels.data(), image.width, image.height);
  OrientationField field = estimateOrientation(normalized);
  Grid<uint8_t> foreground(field.coherence.columns, field.coherence.rows, 1);
  RidgePeriod period = estimateRidgePeriod(normalized, field, foreground);
  std::vector<float> values = period.period.values;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return {values[values.size() / 2], period.byAutocorrelation};
}

// Speckle inside ridges and valleys, as sensors show pores and dirt, puts
// small bumps on the profile across the ridges; they are not ridges.
TEST(RidgePeriodTest, MeasuresTheRidgesNotTheSpeckleOnThem) {
  struct Case {
    double period;
    double ridgeAngle;
  };
  const Case kCases[] = {{7.0, 0.2}, {9.0, 1.1}, {9.0, 2.4}, {12.0, 0.7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", angle " << c.ridgeAngle);
    test::TestImage image = test::stripeImage(160, 160, c.period, c.ridgeAngle);
    test::Dice dice(7);
    test::addUniformNoise(image, 40.0, dice);
    const MeasuredPeriod measured = measurePeriod(image);
    EXPECT_NEAR(measured.median, c.period, 1.0);
    EXPECT_FALSE(measured.byAutocorrelation);
  }
}

// Ridges strewn with pores: light dots a few pixels wide on the ridges' dark
// centre lines, as grainy sensors show them.
test::TestImage poreImage(double period, double ridgeAngle, unsigned seed) {
  constexpr int kSide = 160;
  test::TestImage image = test::stripeImage(kSide, kSide, period, ridgeAngle);
  const double acrossX = -std::sin(ridgeAngle);
  const double acrossY = std::cos(ridgeAngle);
  test::Dice dice(seed);
  for (int pore = 0; pore < kSide * kSide / 60; ++pore) {
    const double x = dice.uniform(0.0, kSide);
    const double y = dice.uniform(0.0, kSide);
    // Onto the nearest ridge centre line.
    const double across = x * acrossX + y * acrossY;
    const double shift = std::round(across / period) * period - across;
    const double centreX = x + shift * acrossX;
    const double centreY = y + shift * acrossY;
    for (int py = static_cast<int>(centreY) - 2; py <= static_cast<int>(centreY) + 2; ++py) {
      for (int px = static_cast<int>(centreX) - 2; px <= static_cast<int>(centreX) + 2; ++px) {
        if (px < 0 || py < 0 || px >= kSide || py >= kSide) continue;
        if (std::hypot(px - centreX, py - centreY) > 1.6) continue;
        image.pixels[static_cast<std::size_t>(py) * kSide + px] = 220;
      }
    }
  }
  return image;
}

// Pores split a ridge's peak on the profile in two; the spacing of the peaks
// then says the ridges lie closer than they do (about 7 pixels for all three
// cases here), the autocorrelation does not.
TEST(RidgePeriodTest, MeasuresRidgesStrewnWithPoresByAutocorrelation) {
  struct Case {
    double period;
    double ridgeAngle;
  };
  const Case kCases[] = {{8.0, 0.3}, {9.0, 1.2}, {10.0, 2.5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", angle " << c.ridgeAngle);
    const test::TestImage image = poreImage(c.period, c.ridgeAngle, 11);
    const MeasuredPeriod measured = measurePeriod(image);
    EXPECT_NEAR(measured.median, c.period, 0.05 * c.period);
    EXPECT_TRUE(measured.byAutocorrelation);
  }
}

}  // namespace
}  // namespace qelo
