// SPDX-License-Identifier: MIT
#include "minutia_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "angles.h"

namespace qelo {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 100;

// A skeleton of horizontal ridges drawn pixel by pixel, with a finger area
// covering the whole picture and a clear horizontal ridge flow.
class SkeletonDrawing {
 public:
  explicit SkeletonDrawing(int width = kWidth) : width_(width), skeleton_(width, kHeight) {
    for (int y : {20, 30, 40, 60, 70, 80}) line(0, y, width - 1, y);
  }

  // A straight line; diagonal steps keep it one pixel wide and 8-connected.
  SkeletonDrawing& line(int x0, int y0, int x1, int y1) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      int x = x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps);
      int y = y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps);
      skeleton_.values[static_cast<std::size_t>(skeleton_.index(x, y))] = 1;
    }
    return *this;
  }

  // Detects with ridges of `coherence` everywhere and the finger area ending
  // before block column `fingerColumns`.
  std::vector<Minutia> detect(float coherence = 0.9f, int fingerColumns = -1) const {
    const int columns = blocksFor(width_);
    if (fingerColumns < 0) fingerColumns = columns;
    const int rows = blocksFor(kHeight);
    OrientationField field;
    field.cos2 = Grid<float>(columns, rows, 1.0f);
    field.sin2 = Grid<float>(columns, rows, 0.0f);
    field.coherence = Grid<float>(columns, rows, coherence);
    Segmentation segmentation;
    segmentation.foreground = Grid<uint8_t>(columns, rows, 1);
    for (int row = 0; row < rows; ++row) {
      for (int column = fingerColumns; column < columns; ++column) {
        segmentation.foreground.at(column, row) = 0;
      }
    }
    segmentation.interior = segmentation.foreground;
    segmentation.contrast = Grid<float>(columns, rows, 40.0f);
    return detectMinutiae(skeleton_, field, segmentation);
  }

 private:
  int width_;
  BinaryImage skeleton_;
};

// A fork at (48, 50): the stem comes from the left, the branches leave to the
// right five pixels above and below it.
SkeletonDrawing& fork(SkeletonDrawing& drawing) {
  return drawing.line(0, 50, 48, 50).line(49, 49, 53, 45).line(54, 45, 95, 45)
      .line(49, 51, 53, 55).line(54, 55, 95, 55);
}

struct Expected {
  MinutiaType type;
  int x;
  int y;
  double angle;  // the record's convention: counter-clockwise as displayed
};

double angleBetween(double a, double b) {
  double difference = std::fmod(std::abs(a - b), kTwoPi);
  return std::min(difference, kTwoPi - difference);
}

TEST(MinutiaDetection, FindsTrueMinutiaeAndDropsArtefactsOfTheSkeleton) {
  struct Case {
    const char* name;
    SkeletonDrawing drawing;
    std::vector<Expected> expected;
  };
  SkeletonDrawing forkWithSpur;
  fork(forkWithSpur).line(40, 49, 40, 47);
  SkeletonDrawing forkWithSpurOnBranch;
  fork(forkWithSpurOnBranch).line(62, 44, 62, 42);
  SkeletonDrawing plainFork;
  fork(plainFork);
  Case cases[] = {
      {"ridge starting at the left", SkeletonDrawing().line(48, 50, 95, 50),
       {{MinutiaType::Ending, 48, 50, 0.0}}},
      {"ridge ending at the right", SkeletonDrawing().line(0, 50, 48, 50),
       {{MinutiaType::Ending, 48, 50, kPi}}},
      {"fork opening to the right", plainFork, {{MinutiaType::Bifurcation, 48, 50, 0.0}}},
      {"fork with a spur on its stem", forkWithSpur, {{MinutiaType::Bifurcation, 48, 50, 0.0}}},
      {"fork with a spur on a branch", forkWithSpurOnBranch,
       {{MinutiaType::Bifurcation, 48, 50, 0.0}}},
      {"ridge broken by a short gap", SkeletonDrawing().line(0, 50, 44, 50).line(50, 50, 95, 50), {}},
      {"ridge broken by a gap of eleven pixels",
       SkeletonDrawing().line(0, 50, 40, 50).line(51, 50, 95, 50), {}},
      {"speck between ridges", SkeletonDrawing().line(48, 50, 50, 50), {}},
      {"short ridge between ridges", SkeletonDrawing().line(44, 50, 52, 50),
       {{MinutiaType::Ending, 44, 50, 0.0}, {MinutiaType::Ending, 52, 50, kPi}}},
      {"spur on a ridge", SkeletonDrawing().line(0, 50, 95, 50).line(48, 49, 48, 46), {}},
      {"short bridge across to the next ridge",
       SkeletonDrawing().line(0, 50, 95, 50).line(0, 55, 95, 55).line(48, 51, 48, 54), {}},
      {"ridge splitting twice a few pixels apart",
       SkeletonDrawing().line(0, 50, 95, 50).line(45, 49, 48, 46).line(49, 46, 95, 46)
           .line(51, 51, 54, 54).line(55, 54, 95, 54),
       {{MinutiaType::Bifurcation, 44, 50, 0.0}, {MinutiaType::Bifurcation, 50, 50, 0.0}}},
      {"ridge cut by the image's edge", SkeletonDrawing().line(48, 50, 94, 50),
       {{MinutiaType::Ending, 48, 50, 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Minutia> found = c.drawing.detect();
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].type, c.expected[i].type);
      EXPECT_LE(std::hypot(found[i].x - c.expected[i].x, found[i].y - c.expected[i].y), 2.0);
      EXPECT_LE(angleBetween(found[i].angle, c.expected[i].angle), 10.0 * kDegree);
    }
  }
}

// The skeleton is scanned many pixels at a time: an ending must be found in
// every column, the last few of a row too, and a few pixels from the image's edge
// (a finger may run on past it).
TEST(MinutiaDetection, FindsAnEndingInAnyColumnOfImagesOfAnyWidth) {
  for (int width : {96, 104, 111}) {
    for (int endX : {width / 2 - 1, width / 2, width - 13, width - 12, width - 6}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", ending at x " << endX);
      const std::vector<Minutia> found = SkeletonDrawing(width).line(0, 50, endX, 50).detect();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].type, MinutiaType::Ending);
      EXPECT_LE(std::hypot(found[0].x - endX, found[0].y - 50), 2.0);
    }
  }
}

TEST(MinutiaDetection, GradesMinutiaeLowerNearTheOutlineAndNeverZero) {
  const SkeletonDrawing ending = SkeletonDrawing().line(48, 50, 95, 50);
  const std::vector<Minutia> clear = ending.detect();
  // The finger area ends 16 pixels to the right of the ending.
  const std::vector<Minutia> nearOutline = ending.detect(0.9f, 8);
  const std::vector<Minutia> blurred = ending.detect(0.0f);
  ASSERT_EQ(clear.size(), 1u);
  ASSERT_EQ(nearOutline.size(), 1u);
  ASSERT_EQ(blurred.size(), 1u);
  EXPECT_EQ(clear[0].quality, 100);
  EXPECT_LT(nearOutline[0].quality, clear[0].quality);
  EXPECT_GT(nearOutline[0].quality, 0);
  EXPECT_EQ(blurred[0].quality, 1);
}

}  // namespace
}  // namespace qelo
