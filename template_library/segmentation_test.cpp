// SPDX-License-Identifier: MIT
#include "segmentation.h"

#include <gtest/gtest.h>

#include "angles.h"
#include "normalization.h"
#include "orientation_field.h"
#include "test_dice.h"
#include "test_images.h"

namespace qelo {
namespace {

Segmentation segmentationOf(const test::TestImage& image) {
  const PaddedImage normalized = normalizeContrast(image.pixels.data(), image.width, image.height);
  const OrientationField field = estimateOrientation(normalized);
  return segmentForeground(image.pixels.data(), image.width, image.height, field.coherence,
                           normalized);
}

// A finger crossed by a dry band shows as two ridge areas; both are finger.
TEST(SegmentationTest, KeepsBothHalvesOfASplitFinger) {
  const int width = 256;
  const int height = 320;
  test::TestImage image = test::stripeImage(width, height, 9.0, 0.3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool band = y >= 120 && y < 170;
      bool margin = x < 32 || x >= width - 32 || y < 24 || y >= height - 24;
      if (band || margin) image.pixels[static_cast<std::size_t>(y) * width + x] = 200;
    }
  }
  const Segmentation segmentation = segmentationOf(image);
  EXPECT_TRUE(segmentation.foreground.at(128 / kBlockSize, 64 / kBlockSize));
  EXPECT_TRUE(segmentation.foreground.at(128 / kBlockSize, 240 / kBlockSize));
  EXPECT_FALSE(segmentation.foreground.at(128 / kBlockSize, 144 / kBlockSize));
}

// A sensor's background can carry faint streaks that run one way, with more
// grey-level contrast than the fixed minimum but far less than the ridges.
TEST(SegmentationTest, LeavesAFaintlyStreakedBackgroundOut) {
  const int width = 256;
  const int height = 320;
  test::TestImage image = test::stripeImage(width, height, 9.0, 0.3);
  const test::TestImage streaks = test::stripeImage(width, height, 6.0, kPi / 2.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 160; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      // Light, with a fifth of the ridges' swing.
      image.pixels[i] = static_cast<uint8_t>(210 + (streaks.pixels[i] - 128) / 5);
    }
  }
  const Segmentation segmentation = segmentationOf(image);
  EXPECT_TRUE(segmentation.foreground.at(80 / kBlockSize, 160 / kBlockSize));
  EXPECT_FALSE(segmentation.foreground.at(216 / kBlockSize, 160 / kBlockSize));
}

// A light touch on some sensors leaves faint ridges strewn with bright pores;
// the pores hide the ridges' direction from the plain gradients, not the ridges.
TEST(SegmentationTest, TakesFaintRidgesStrewnWithPoresAsFinger) {
  const int width = 256;
  const int height = 320;
  test::TestImage image = test::stripeImage(width, height, 9.0, 0.3);
  test::Dice dice(7);
  for (uint8_t& pixel : image.pixels) {
    // A quarter of the swing of the stripes, and one pixel in five a pore.
    pixel = static_cast<uint8_t>(150 + (pixel - 128) / 4);
    if (dice.uniform(0.0, 1.0) < 0.2) pixel = 235;
  }
  const Segmentation segmentation = segmentationOf(image);
  EXPECT_TRUE(segmentation.foreground.at(128 / kBlockSize, 160 / kBlockSize));
  EXPECT_TRUE(segmentation.foreground.at(64 / kBlockSize, 80 / kBlockSize));
}

// Ridges that fill the image run past every edge: its corner and edge blocks
// are finger like the rest.
TEST(SegmentationTest, TakesTheCornersOfAFingerFillingTheImage) {
  const int width = 192;
  const int height = 224;
  const Segmentation segmentation = segmentationOf(test::stripeImage(width, height, 9.0, 0.3));
  const Grid<uint8_t>& foreground = segmentation.foreground;
  for (int column : {0, foreground.columns / 2, foreground.columns - 1}) {
    for (int row : {0, foreground.rows / 2, foreground.rows - 1}) {
      EXPECT_TRUE(foreground.at(column, row)) << "block " << column << ", " << row;
    }
  }
}

}  // namespace
}  // namespace qelo
