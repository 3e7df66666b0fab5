// SPDX-License-Identifier: MIT
#include "thinning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_dice.h"

namespace qelo {
namespace {

TEST(Thinning, CountsRunsOfNeighboursAsCrossings) {
  struct Case {
    uint8_t code;  // bits N, NE, E, SE, S, SW, W, NW
    int crossings;
  };
  const Case kCases[] = {
      {0x00, 0},  // isolated
      {0x01, 1},  // ending, neighbour north
      {0x03, 1},  // ending, two touching neighbours
      {0x11, 2},  // line north-south
      {0x45, 3},  // N, E, W: a fork
      {0x55, 4},  // a cross
      {0xFF, 0},  // inside a blob
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code});
    EXPECT_EQ(crossingNumber(c.code), c.crossings);
  }
}

TEST(Thinning, ReducesAThickBarToOneConnectedLineOfOnePixel) {
  BinaryImage image(40, 20);
  for (int y = 8; y < 13; ++y) {
    for (int x = 5; x < 35; ++x) image.values[static_cast<std::size_t>(image.index(x, y))] = 1;
  }
  thinRidges(image);
  int endings = 0;
  int pixels = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!image.at(x, y)) continue;
      ++pixels;
      int crossings = crossingNumber(neighbourCode(image, image.index(x, y)));
      EXPECT_TRUE(crossings == 1 || crossings == 2) << x << "," << y;
      endings += crossings == 1;
    }
  }
  for (int x = 8; x < 32; ++x) {
    int inColumn = 0;
    for (int y = 0; y < 20; ++y) inColumn += image.at(x, y);
    EXPECT_EQ(inColumn, 1) << "column " << x;
  }
  EXPECT_EQ(endings, 2);
  EXPECT_GT(pixels, 20);
}

TEST(Thinning, LeavesTwoCrossingLinesOfOnePixelAsTheyAre) {
  BinaryImage image(15, 15);
  for (int i = 2; i < 13; ++i) {
    image.values[static_cast<std::size_t>(image.index(i, 7))] = 1;
    image.values[static_cast<std::size_t>(image.index(7, i))] = 1;
  }
  const BinaryImage drawn = image;
  thinRidges(image);
  EXPECT_EQ(image.values, drawn.values);
}

// Plain thinning, one pixel at a time and every pixel in every pass: the
// behaviour the row-parallel thinning must reproduce exactly.
namespace reference {

bool bit(uint8_t code, int position) { return ((code >> position) & 1u) != 0; }

int setCount(uint8_t code) {
  int count = 0;
  for (int i = 0; i < 8; ++i) count += bit(code, i);
  return count;
}

// Ring positions touch when their pixels are 8-neighbours of each other.
int groups(uint8_t code) {
  const int kPosition[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                               {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
  int label[8];
  for (int i = 0; i < 8; ++i) label[i] = i;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        if (!bit(code, i) || !bit(code, j) || label[j] >= label[i]) continue;
        if (std::abs(kPosition[i][0] - kPosition[j][0]) <= 1 &&
            std::abs(kPosition[i][1] - kPosition[j][1]) <= 1) {
          label[i] = label[j];
          changed = true;
        }
      }
    }
  }
  int count = 0;
  for (int i = 0; i < 8; ++i) count += bit(code, i) && label[i] == i;
  return count;
}

bool removable(uint8_t code, bool firstKind) {
  const bool n = bit(code, 0), e = bit(code, 2), s = bit(code, 4), w = bit(code, 6);
  const int count = setCount(code);
  if (count < 2 || count > 6 || crossingNumber(code) != 1) return false;
  return firstKind ? !(n && e && s) && !(e && s && w) : !(n && e && w) && !(n && s && w);
}

void thin(BinaryImage& image) {
  for (int quiet = 0, pass = 0; quiet < 2; ++pass) {
    std::vector<std::ptrdiff_t> removals;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const std::ptrdiff_t index = image.index(x, y);
        if (image.at(x, y) && removable(neighbourCode(image, index), pass % 2 == 0)) {
          removals.push_back(index);
        }
      }
    }
    for (std::ptrdiff_t index : removals) image.values[static_cast<std::size_t>(index)] = 0;
    quiet = removals.empty() ? quiet + 1 : 0;
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::ptrdiff_t index = image.index(x, y);
      const uint8_t code = neighbourCode(image, index);
      const bool n = bit(code, 0), e = bit(code, 2), s = bit(code, 4), w = bit(code, 6);
      const bool pair = (n && e) || (e && s) || (s && w) || (w && n);
      const bool crossing = n && e && s && w;
      if (image.at(x, y) && pair && !crossing && setCount(code) >= 2 && groups(code) == 1) {
        image.values[static_cast<std::size_t>(index)] = 0;
      }
    }
  }
}

}  // namespace reference

TEST(Thinning, GivesThePixelByPixelResultOnRandomShapes) {
  // Widths around the row blocks of the thinning, and thick strokes, blobs
  // and holes that reach every edge.
  const int kWidths[] = {64, 70, 79, 96, 131};
  test::Dice dice(7);
  for (int width : kWidths) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", trial " << trial);
      BinaryImage image(width, 48);
      for (int stroke = 0; stroke < 12; ++stroke) {
        const double centreX = dice.uniform(-5, width + 5);
        const double centreY = dice.uniform(-5, 53);
        const double radius = dice.uniform(1.5, 7.0);
        const bool hole = stroke % 5 == 4;
        for (int y = 0; y < image.height; ++y) {
          for (int x = 0; x < width; ++x) {
            if (std::hypot(x - centreX, (y - centreY) * 0.6) > radius) continue;
            image.values[static_cast<std::size_t>(image.index(x, y))] = hole ? 0 : 1;
          }
        }
      }
      BinaryImage expected = image;
      reference::thin(expected);
      thinRidges(image);
      EXPECT_EQ(image.values, expected.values);
    }
  }
}

}  // namespace
}  // namespace qelo
