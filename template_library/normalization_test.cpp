#include "normalization.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace qelo
