// SPDX-License-Identifier: MIT
#include "fingerprint_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulator_test_support.h"

namespace kryd {
namespace {

std::vector<uint8_t> draw(std::size_t width, std::size_t height, uint64_t variant) {
  std::vector<uint8_t> pixels(width * height, 0);
  drawFingerprint(pixels.data(), width, height, variant);
  return pixels;
}

TEST(FingerprintPattern, DrawsRidgesRatherThanNoiseOrAFlatFill) {
  constexpr std::size_t kWidth = 400;
  constexpr std::size_t kHeight = 500;
  for (uint64_t variant : {0u, 1u, 7u}) {
    SCOPED_TRACE(testing::Message() << "variant " << variant);
    const std::vector<uint8_t> pixels = draw(kWidth, kHeight, variant);
    double sum = 0;
    double sumOfSquares = 0;
    double neighbourProducts = 0;
    for (std::size_t index = 0; index < pixels.size(); ++index) {
      sum += pixels[index];
      sumOfSquares += static_cast<double>(pixels[index]) * pixels[index];
    }
    const double mean = sum / static_cast<double>(pixels.size());
    const double variance = sumOfSquares / static_cast<double>(pixels.size()) - mean * mean;
    for (std::size_t index = 1; index < pixels.size(); ++index) {
      if (index % kWidth != 0) {
        neighbourProducts += (pixels[index] - mean) * (pixels[index - 1] - mean);
      }
    }
    const double neighbourCorrelation =
        neighbourProducts / static_cast<double>(pixels.size()) / variance;
    EXPECT_GT(std::sqrt(variance), 25.0);  // far above the noise
    EXPECT_GT(neighbourCorrelation, 0.6);  // neighbours alike, unlike noise
    const int crossings = crossingsThroughMiddle(pixels, kWidth, kHeight);
    EXPECT_GT(crossings, 30);   // at least 15 ridges across the finger
    EXPECT_LT(crossings, 150);  // but not pixel-to-pixel flicker
  }
}

TEST(FingerprintPattern, VariesWithTheVariantAndRepeatsForTheSame) {
  EXPECT_EQ(draw(120, 150, 3), draw(120, 150, 3));
  EXPECT_NE(draw(120, 150, 3), draw(120, 150, 4));
}

TEST(FingerprintPattern, WritesExactlyTheGivenAreaForOddSizes) {
  struct Case {
    std::size_t width;
    std::size_t height;
  };
  for (const Case& c : {Case{1, 1}, Case{1, 97}, Case{333, 1}, Case{0, 5}, Case{17, 3}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint8_t> pixels(c.width * c.height + 8, 0x5A);
    drawFingerprint(pixels.data(), c.width, c.height, 1);
    for (std::size_t index = c.width * c.height; index < pixels.size(); ++index) {
      EXPECT_EQ(pixels[index], 0x5A) << "written past the picture at " << index;
    }
  }
}

}  // namespace
}  // namespace kryd
