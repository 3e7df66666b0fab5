// SPDX-License-Identifier: MIT
#include "normalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "test_dice.h"

namespace qelo {
namespace {

// A field of 200 with one black pixel at (20, 20). A 17 x 17 window about a
// pixel next to it holds 288 pixels of 200 and the black one: mean 199.308,
// deviation 11.744, so 200 there normalises to -0.05893, stored as -482.7
// rounded; the black pixel itself, at 16.97, is clamped to 3. Windows that
// miss the black pixel are flat and give 0.
TEST(NormalizeContrast, StoresClampedValuesAtTheFixedPointScale) {
  const int width = 40;
  const int height = 40;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height, 200);
  pixels[20 * width + 20] = 0;
  const PaddedImage normalized = normalizeContrast(pixels.data(), width, height);

  struct Case {
    int x;
    int y;
    int16_t expected;
  };
  const Case kCases[] = {
      {20, 20, 24576},  // 3 x 8192
      {21, 20, -483},   // beside the black pixel
      {12, 28, -483},   // the black pixel in the far corner of the window
      {11, 20, 0},      // the black pixel just outside the window
      {0, 0, 0},        // an image corner
      {39, 39, 0},      // the opposite corner
      {-1, 20, 0},      // the zero margin, left
      {40, 20, 0},      // right
      {20, -4, 0},      // top
      {20, 43, 0},      // bottom
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
    EXPECT_EQ(normalized.at(c.x, c.y), c.expected);
  }
}

// The stored value of pixel (x, y) worked out plainly in float, as the
// contract reads: mean and deviation over the 17 x 17 window cut at the image
// edges, (mean - pixel) / deviation with a floor of 6 grey levels, clamped to
// [-3, 3] and scaled, rounded by adding half a step in float above an offset
// that keeps the sum positive.
int16_t plainNormalized(const std::vector<uint8_t>& pixels, int width, int height, int x, int y) {
  int sum = 0;
  int squares = 0;
  int count = 0;
  for (int v = std::max(y - 8, 0); v <= std::min(y + 8, height - 1); ++v) {
    for (int u = std::max(x - 8, 0); u <= std::min(x + 8, width - 1); ++u) {
      const int pixel = pixels[static_cast<std::size_t>(v) * width + u];
      sum += pixel;
      squares += pixel * pixel;
      ++count;
    }
  }
  const auto n = static_cast<float>(count);
  const float mean = static_cast<float>(sum) / n;
  const float variance = static_cast<float>(squares) / n - mean * mean;
  const float deviation = std::max(std::sqrt(std::max(variance, 0.0f)), 6.0f);
  const float pixel = pixels[static_cast<std::size_t>(y) * width + x];
  const float clamped = std::clamp((mean - pixel) / deviation, -3.0f, 3.0f);
  return static_cast<int16_t>(static_cast<int32_t>(clamped * kNormalizedScale + 32768.5f) - 32768);
}

// Noise of every strength over flat and busy patches, in an image whose sides
// are no multiple of the few pixels the sums are worked out at a time.
TEST(NormalizeContrast, StoresThePlainWindowFormulaAtEveryPixel) {
  const int width = 61;
  const int height = 47;
  test::Dice dice(7);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double spread = x < 20 ? 3.0 : x < 40 ? 40.0 : 127.0;
      pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<uint8_t>(std::lround(128.0 + dice.uniform(-spread, spread)));
    }
  }
  const PaddedImage normalized = normalizeContrast(pixels.data(), width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(normalized.at(x, y), plainNormalized(pixels, width, height, x, y))
          << "pixel " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace qelo
