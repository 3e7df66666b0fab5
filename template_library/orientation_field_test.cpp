#include "orientation_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "angles.h"
#include "normalization.h"
#include "rounding.h"
#include "test_dice.h"
#include "test_images.h"

namespace qelo {
namespace {

OrientationField uniformField(int columns, int rows, double doubledAngle, double length) {
  OrientationField field{
      Grid<float>(columns, rows, static_cast<float>(length * std::cos(doubledAngle))),
      Grid<float>(columns, rows, static_cast<float>(length * std::sin(doubledAngle))),
      Grid<float>(columns, rows, 1.0f), Grid<float>(columns, rows, 1.0f)};
  return field;
}

int binOfDirection(const OrientationField& field, double x, double y, int bins) {
  return roundToInt(ridgeDirectionAt(field, x, y) / kPi * bins) % bins;
}

TEST(OrientationField, BinsEveryDirectionAsRoundingTheDirectionDoes) {
  // Directions on, just beside and between the bin boundaries, the axes and
  // a field without any direction.
  const int kBins[] = {16, 12, 7};
  for (int bins : kBins) {
    for (int step = 0; step <= 4 * bins; ++step) {
      for (double nudge : {0.0, 1e-9, -1e-9, 1e-4, -1e-4, 0.01}) {
        const double direction = (step / 4.0) * kPi / bins + nudge;
        for (double length : {1.0, 1e-3, 0.0}) {
          SCOPED_TRACE(testing::Message()
                       << bins << " bins, direction " << direction << ", length " << length);
          const OrientationField field = uniformField(4, 4, 2.0 * direction, length);
          EXPECT_EQ(ridgeDirectionBin(field, 13.0, 9.5, bins),
                    binOfDirection(field, 13.0, 9.5, bins));
        }
      }
    }
  }
}

TEST(OrientationField, BinsInterpolatedDirectionsAsRoundingTheDirectionDoes) {
  test::Dice dice(11);
  OrientationField field = uniformField(9, 7, 0.0, 1.0);
  for (std::size_t i = 0; i < field.cos2.values.size(); ++i) {
    const double doubled = dice.uniform(-kPi, kPi);
    field.cos2.values[i] = static_cast<float>(std::cos(doubled));
    field.sin2.values[i] = static_cast<float>(std::sin(doubled));
  }
  for (int y = 0; y < 7 * kBlockSize; y += 3) {
    for (int x = 0; x < 9 * kBlockSize; x += 3) {
      SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
      EXPECT_EQ(ridgeDirectionBin(field, x + 1.5, y + 1.5, 16),
                binOfDirection(field, x + 1.5, y + 1.5, 16));
    }
  }
}

TEST(OrientationField, FindsTheRidgeDirectionThroughHeavyNoise) {
  // Ridges at 30 degrees under noise of almost twice their amplitude: nearly
  // every block is too incoherent to settle its direction from its near
  // neighbours alone.
  constexpr double kRidgeAngle = 30.0 * kDegree;
  test::TestImage image = test::stripeImage(160, 160, 9.0, kRidgeAngle);
  test::Dice dice(7);
  for (uint8_t& pixel : image.pixels) {
    pixel = static_cast<uint8_t>(std::clamp(pixel + dice.uniform(-160.0, 160.0), 0.0, 255.0));
  }
  const OrientationField field =
      estimateOrientation(normalizeContrast(image.pixels.data(), image.width, image.height));
  int lowCoherence = 0;
  double worst = 0.0;
  for (int row = 0; row < field.cos2.rows; ++row) {
    for (int column = 0; column < field.cos2.columns; ++column) {
      if (field.coherence.at(column, row) < 0.25f) ++lowCoherence;
      const double direction =
          ridgeDirectionAt(field, column * kBlockSize + 4.0, row * kBlockSize + 4.0);
      const double error = std::abs(std::remainder(direction - kRidgeAngle, kPi));
      worst = std::max(worst, error);
    }
  }
  EXPECT_GT(lowCoherence, 300);
  EXPECT_LT(worst / kDegree, 18.0);
}

}  // namespace
}  // namespace qelo
