#include "ridge_frequency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "normalization.h"
#include "orientation_field.h"
#include "test_dice.h"
#include "test_images.h"

namespace qelo {
namespace {

float medianPeriod(const test::TestImage& image) {
  PaddedImage normalized = normalizeContrast(image.pixels.data(), image.width, image.height);
  OrientationField field = estimateOrientation(normalized);
  Grid<uint8_t> foreground(field.coherence.columns, field.coherence.rows, 1);
  Grid<float> period = estimateRidgePeriod(normalized, field, foreground);
  std::vector<float> values = period.values;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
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
    for (uint8_t& pixel : image.pixels) {
      pixel = static_cast<uint8_t>(std::clamp(pixel + dice.uniform(-40.0, 40.0), 0.0, 255.0));
    }
    EXPECT_NEAR(medianPeriod(image), c.period, 1.0);
  }
}

}  // namespace
}  // namespace qelo
