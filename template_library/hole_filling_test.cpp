// SPDX-License-Identifier: MIT
#include "hole_filling.h"

#include <gtest/gtest.h>

namespace qelo {
namespace {

// A ridge map that is all ridge but for one rectangle of valley.
BinaryImage ridgeWithGap(int left, int top, int right, int bottom, int width = 20) {
  BinaryImage ridges(width, 16);
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      bool gap = x >= left && x <= right && y >= top && y <= bottom;
      ridges.values[static_cast<std::size_t>(ridges.index(x, y))] = gap ? 0 : 1;
    }
  }
  return ridges;
}

TEST(HoleFilling, FillsOnlySmallEnclosedPatchesOfValley) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
    bool filled;
  };
  const Case kCases[] = {
      {"one pixel", 8, 8, 8, 8, true},
      {"pore of three by four", 5, 5, 7, 8, true},  // twelve pixels: the limit
      {"patch of thirteen pixels", 5, 5, 17, 5, false},
      {"notch at the image edge", 0, 6, 1, 6, false},
      {"notch at the bottom edge", 9, 15, 9, 15, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BinaryImage ridges = ridgeWithGap(c.left, c.top, c.right, c.bottom);
    fillSmallHoles(ridges, 12);
    EXPECT_EQ(ridges.at(c.left, c.top), c.filled ? 1 : 0);
    EXPECT_EQ(ridges.at(c.right, c.bottom), c.filled ? 1 : 0);
  }
}

// Rows are read many pixels at a time: a hole must be found wherever it lies
// in a wide map, across the boundaries of those reads too.
TEST(HoleFilling, FillsOnlySmallEnclosedPatchesAnywhereInAWideMap) {
  struct Case {
    const char* name;
    int left, right;
    bool filled;
  };
  const Case kCases[] = {
      {"hole across column 64", 62, 65, true},
      {"hole across column 128", 127, 128, true},
      {"hole in the last columns read one by one", 145, 147, true},
      {"notch at the right edge", 146, 149, false},
      {"patch of fifteen pixels across column 64", 60, 74, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BinaryImage ridges = ridgeWithGap(c.left, 7, c.right, 7, 150);
    fillSmallHoles(ridges, 12);
    for (int x = c.left; x <= c.right; ++x) EXPECT_EQ(ridges.at(x, 7), c.filled ? 1 : 0) << x;
    EXPECT_EQ(ridges.at(c.left - 1, 7), 1);
    if (c.right + 1 < ridges.width) {
      EXPECT_EQ(ridges.at(c.right + 1, 7), 1);
    }
  }
}

TEST(HoleFilling, KeepsValleysBetweenRidges) {
  BinaryImage ridges(30, 30);
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      ridges.values[static_cast<std::size_t>(ridges.index(x, y))] = (y / 4) % 2 == 0 ? 1 : 0;
    }
  }
  BinaryImage before = ridges;
  fillSmallHoles(ridges, 12);
  EXPECT_EQ(ridges.values, before.values);
}

TEST(HoleFilling, KeepsAValleyOpenToTheEdgeOverManyRows) {
  // Every row's run touches the left edge; the patch joins many open runs.
  BinaryImage ridges(24, 20);
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 12; x < ridges.width; ++x)
      ridges.values[static_cast<std::size_t>(ridges.index(x, y))] = 1;
  }
  BinaryImage before = ridges;
  fillSmallHoles(ridges, 12);
  EXPECT_EQ(ridges.values, before.values);
}

}  // namespace
}  // namespace qelo
