// SPDX-License-Identifier: MIT
#include "orientation_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
      Grid<float>(columns, rows, 1.0f)};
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

// A row's pixels are binned two at a time: each must get the bin it gets on
// its own, directions on the bin boundaries and without a direction too, and
// pixels not asked for must be left as they are.
TEST(OrientationField, BinsARowOfPixelsAsEachOnItsOwn) {
  test::Dice dice(5);
  OrientationField field = uniformField(9, 7, 0.0, 1.0);
  for (std::size_t i = 0; i < field.cos2.values.size(); ++i) {
    const double doubled = dice.uniform(-kPi, kPi);
    // Some blocks on a bin boundary of 16 bins, some without a direction.
    const double snapped = i % 5 == 0 ? std::round(doubled / (kPi / 8.0)) * (kPi / 8.0) : doubled;
    const double length = i % 7 == 0 ? 0.0 : 1.0;
    field.cos2.values[i] = static_cast<float>(length * std::cos(snapped));
    field.sin2.values[i] = static_cast<float>(length * std::sin(snapped));
  }
  std::vector<BlockBlend> alongX;
  // An odd count: the last pixel is left over from the pairs.
  for (int x = 0; x < 9 * kBlockSize - 4; x += 3) alongX.push_back(blockBlend(x + 1.5, 9));
  for (int y = 0; y < 7 * kBlockSize; y += 3) {
    const BlockBlend alongY = blockBlend(y + 1.5, 7);
    std::vector<uint8_t> wanted(alongX.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      wanted[i] = (i + static_cast<std::size_t>(y)) % 3 != 0;
    }
    constexpr uint8_t kUntouched = 99;
    std::vector<uint8_t> bins(alongX.size(), kUntouched);
    ridgeDirectionBins(field, alongX.data(), wanted.data(), alongX.size(), alongY, 16, bins.data());
    for (std::size_t i = 0; i < alongX.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pixel " << i << " of row " << y);
      EXPECT_EQ(bins[i], wanted[i] ? ridgeDirectionBin(field, alongX[i], alongY, 16) : kUntouched);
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
  test::addUniformNoise(image, 160.0, dice);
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

// The normalised image blurred twice by the 3 x 3 binomial, plainly: each
// pass across, then down, rounded, reading 0 outside the image.
std::vector<int> twiceBlurred(const PaddedImage& image) {
  const int width = image.width;
  const int height = image.height;
  std::vector<int> values(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      values[static_cast<std::size_t>(y) * width + x] = image.at(x, y);
  }
  for (int pass = 0; pass < 2; ++pass) {
    auto at = [&](const std::vector<int>& plane, int x, int y) {
      return x < 0 || y < 0 || x >= width || y >= height
                 ? 0
                 : plane[static_cast<std::size_t>(y) * width + x];
    };
    std::vector<int> across(values.size());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        across[static_cast<std::size_t>(y) * width + x] =
            (at(values, x - 1, y) + 2 * at(values, x, y) + at(values, x + 1, y) + 2) >> 2;
      }
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        values[static_cast<std::size_t>(y) * width + x] =
            (at(across, x, y - 1) + 2 * at(across, x, y) + at(across, x, y + 1) + 2) >> 2;
      }
    }
  }
  return values;
}

// The coherence over the 3 x 3 blocks about block (column, row) of `blurred`.
double referenceCoherence(const std::vector<int>& blurred, int width, int height, int column,
                          int row) {
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= width || y >= height
               ? 0.0
               : static_cast<double>(blurred[static_cast<std::size_t>(y) * width + x]);
  };
  double xxMinusYy = 0.0;
  double twoXy = 0.0;
  double energy = 0.0;
  for (int y = std::max(0, (row - 1) * kBlockSize); y < std::min(height, (row + 2) * kBlockSize);
       ++y) {
    for (int x = std::max(0, (column - 1) * kBlockSize);
         x < std::min(width, (column + 2) * kBlockSize); ++x) {
      const double gx = at(x + 1, y) - at(x - 1, y);
      const double gy = at(x, y + 1) - at(x, y - 1);
      xxMinusYy += gx * gx - gy * gy;
      twoXy += 2.0 * gx * gy;
      energy += gx * gx + gy * gy;
    }
  }
  return energy > 0.0 ? std::hypot(xxMinusYy, twoXy) / energy : 0.0;
}

TEST(OrientationField, BlurredCoherenceOfScatteredBlocksMatchesTheWholeBlurredImage) {
  // Faint ridges under noise, of a size that leaves part blocks at the right
  // and bottom; wanted blocks alone, in runs, and along every edge.
  constexpr int kWidth = 77;
  constexpr int kHeight = 61;
  test::TestImage image = test::stripeImage(kWidth, kHeight, 9.0, 0.7);
  test::Dice dice(5);
  test::addUniformNoise(image, 120.0, dice);
  const PaddedImage normalized = normalizeContrast(image.pixels.data(), kWidth, kHeight);
  Grid<uint8_t> wanted(blocksFor(kWidth), blocksFor(kHeight), 0);
  for (std::size_t i = 0; i < wanted.values.size(); ++i) {
    wanted.values[i] = dice.uniform(0.0, 1.0) < 0.4 ? 1 : 0;
  }
  for (int column = 0; column < wanted.columns; ++column) wanted.at(column, 0) = 1;
  for (int row = 0; row < wanted.rows; ++row) wanted.at(wanted.columns - 1, row) = 1;
  wanted.at(0, wanted.rows - 1) = 1;

  const Grid<float> coherence = blurredCoherence(normalized, wanted);
  const std::vector<int> blurred = twiceBlurred(normalized);
  for (int row = 0; row < wanted.rows; ++row) {
    for (int column = 0; column < wanted.columns; ++column) {
      SCOPED_TRACE(testing::Message() << "block " << column << ", " << row);
      const double expected =
          wanted.at(column, row) ? referenceCoherence(blurred, kWidth, kHeight, column, row) : 0.0;
      EXPECT_NEAR(coherence.at(column, row), expected, 1e-4);
    }
  }
}

}  // namespace
}  // namespace qelo
