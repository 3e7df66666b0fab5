#include "thinning.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qelo
