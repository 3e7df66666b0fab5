// SPDX-License-Identifier: MIT
#include "image_edges.h"

#include <gtest/gtest.h>

#include <cmath>

#include "angles.h"
#include "test_images.h"

namespace qelo {
namespace {

using test::TestImage;

// Smooth ridges as a print draws them: grey levels 40 to 240.
TestImage ridges(double degrees, double period = 9.0, double phase = 0.0) {
  TestImage image{120, 100, {}};
  const double angle = degrees * kPi / 180.0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double across = -x * std::sin(angle) + y * std::cos(angle);
      const double wave = std::cos(2.0 * kPi * across / period + phase);
      image.pixels.push_back(static_cast<uint8_t>(std::lround(140.0 + 100.0 * wave)));
    }
  }
  return image;
}

// Overwrites one full column of the caller's image. Nothing checks `x`, so it must lie in 0 to
// width - 1.
void setColumn(TestImage& image, int x, uint8_t value) {
  for (int y = 0; y < image.height; ++y)
    image.pixels[static_cast<std::size_t>(y) * image.width + x] = value;
}

void setRow(TestImage& image, int y, uint8_t value) {
  for (int x = 0; x < image.width; ++x)
    image.pixels[static_cast<std::size_t>(y) * image.width + x] = value;
}

EdgeLines find(const TestImage& image) {
  return findSensorEdgeLines(image.pixels.data(), image.width, image.height);
}

// Each case compares all four sides, so a line reported on a side that has none fails just as a
// missed one does.
TEST(SensorEdgeLines, FindsLinesThatStepFarMoreThanTheRidgesInside) {
  struct Case {
    const char* name;
    TestImage image;
    EdgeLines expected;
  };
  // Ridges at 10 and 170 degrees run nearly along the rows, and at 100 degrees nearly along the
  // columns. From one line to the next along them the wave moves on by only sin(10°) = 0.17 pixels
  // of its period of 9, at most about 12 grey levels, so the painted columns and rows stand out.
  TestImage darkColumn = ridges(10.0);
  setColumn(darkColumn, 119, 30);
  TestImage brightColumn = ridges(170.0);
  setColumn(brightColumn, 0, 255);
  TestImage twoDarkRows = ridges(100.0);
  setRow(twoDarkRows, 99, 10);
  setRow(twoDarkRows, 98, 20);
  // The band's outer line half as dark as the inner one: the step that
  // counts lies behind both.
  TestImage fadingBand = ridges(100.0);
  setRow(fadingBand, 0, 80);
  setRow(fadingBand, 1, 20);
  // Nothing varies inside a flat image, so the step of 100 grey levels is measured against no
  // change at all.
  TestImage flatWithLine = test::uniformImage(120, 100, 200);
  setColumn(flatWithLine, 0, 100);
  const Case kCases[] = {
      {"ridges across the edges", ridges(30.0), {}},
      {"ridges along the left edge", ridges(90.0), {}},
      {"ridges along the top edge, crest between lines 1 and 2", ridges(0.0, 9.0, -kPi / 3.0), {}},
      {"ridges along the top edge, crest on the edge", ridges(0.0), {}},
      {"a flat image", test::uniformImage(120, 100, 200), {}},
      {"a dark last column", darkColumn, {0, 0, 0, 1}},
      {"a bright first column", brightColumn, {0, 0, 1, 0}},
      {"two dark bottom rows", twoDarkRows, {0, 2, 0, 0}},
      {"a band of two rows, the outer one fainter", fadingBand, {2, 0, 0, 0}},
      {"a line on a flat image", flatWithLine, {0, 0, 1, 0}},
  };
  for (const Case& c : kCases) {
    // The expectations below don't stop the loop, so the trace tells which case a failure belongs
    // to.
    SCOPED_TRACE(c.name);
    const EdgeLines found = find(c.image);
    EXPECT_EQ(found.top, c.expected.top);
    EXPECT_EQ(found.bottom, c.expected.bottom);
    EXPECT_EQ(found.left, c.expected.left);
    EXPECT_EQ(found.right, c.expected.right);
  }
}

TEST(SensorEdgeLines, MirrorsTheLinesInsideOverThem) {
  TestImage image = ridges(30.0);
  const TestImage original = image;
  auto pixel = [](const TestImage& picture, int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  };
  EdgeLines lines;
  lines.right = 1;
  lines.top = 2;
  const std::vector<uint8_t> mirrored =
      withEdgeLinesMirrored(image.pixels.data(), image.width, image.height, lines);
  const TestImage result{image.width, image.height, mirrored};
  // With one line dropped on the right, column 118 is the first kept and the mirror axis, so 119
  // takes 117. Rows 0 and 1 are left to the next loop. Column 0 must stay as it was, since
  // `lines.left` is 0.
  for (int y = 2; y < image.height; ++y) {
    EXPECT_EQ(pixel(result, 119, y), pixel(original, 117, y)) << "row " << y;
    EXPECT_EQ(pixel(result, 0, y), pixel(original, 0, y)) << "row " << y;
  }
  // Row 2 is the axis at the top: row 1 takes row 3, row 0 takes row 4, and row 2 itself is
  // unchanged. Column 119 is left out because both mirrorings meet in its top two pixels.
  for (int x = 0; x < 119; ++x) {
    EXPECT_EQ(pixel(result, x, 0), pixel(original, x, 4)) << "column " << x;
    EXPECT_EQ(pixel(result, x, 1), pixel(original, x, 3)) << "column " << x;
    EXPECT_EQ(pixel(result, x, 2), pixel(original, x, 2)) << "column " << x;
  }
}

}  // namespace
}  // namespace qelo
