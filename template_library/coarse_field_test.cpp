// SPDX-License-Identifier: MIT
#include "coarse_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "angles.h"
#include "orientation_field.h"

namespace qelo {
namespace {

// A field of 8-pixel blocks with ridge direction `direction` (radians, image frame) and
// coherence `coherence` everywhere.
OrientationField uniformField(int columns, int rows, double direction, double coherence) {
  OrientationField field;
  field.cos2 = Grid<float>(columns, rows, static_cast<float>(std::cos(2.0 * direction)));
  field.sin2 = Grid<float>(columns, rows, static_cast<float>(std::sin(2.0 * direction)));
  field.coherence = Grid<float>(columns, rows, static_cast<float>(coherence));
  return field;
}

double directionOf(const CoarseBlock& block) { return block.direction * kPi / 256.0; }

// A coarse field of `columns` x `rows` blocks, all finger area, whose direction at a
// block centre (x, y) in pixels is `direction(x, y)`.
CoarseField coarseField(int columns, int rows,
                        const std::function<double(double, double)>& direction) {
  CoarseField field;
  field.columns = columns;
  field.rows = rows;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      double angle = std::fmod(direction((column + 0.5) * 16.0, (row + 0.5) * 16.0), kPi);
      if (angle < 0.0) angle += kPi;
      field.blocks.push_back(
          {static_cast<uint8_t>(std::lround(angle / kPi * 256.0) % 256), 200, 1});
    }
  }
  return field;
}

TEST(SummariseField, AveragesFourBlocksIntoOneAndKeepsTheFingerAreaByMajority) {
  const OrientationField field = uniformField(4, 3, 30.0 * kDegree, 0.8);
  Grid<uint8_t> foreground(4, 3, 0);
  foreground.at(0, 0) = foreground.at(1, 1) = 1;  // two of the first block's four
  foreground.at(2, 0) = 1;                        // one of the second's
  foreground.at(0, 2) = foreground.at(1, 2) = 1;  // two of the third's, which has only two
  const CoarseField coarse = summariseField(field, foreground);
  ASSERT_EQ(coarse.columns, 2);
  ASSERT_EQ(coarse.rows, 2);
  EXPECT_EQ(coarse.at(0, 0).foreground, 1);
  EXPECT_EQ(coarse.at(1, 0).foreground, 0);
  EXPECT_EQ(coarse.at(0, 1).foreground, 1);
  EXPECT_EQ(coarse.at(1, 1).foreground, 0);
  EXPECT_NEAR(directionOf(coarse.at(0, 0)), 30.0 * kDegree, 0.5 * kDegree);
  EXPECT_NEAR(coarse.at(0, 0).coherence, 0.8 * 255, 1.0);
  EXPECT_FALSE(coarse.empty());
  EXPECT_TRUE(summariseField(field, Grid<uint8_t>(4, 3, 0)).empty());
}

TEST(SummariseField, LowersTheCoherenceWhereTheBlocksCross) {
  OrientationField field = uniformField(2, 2, 0.0, 1.0);
  field.cos2.at(1, 0) = field.cos2.at(1, 1) = -1.0f;  // at right angles to the others
  const CoarseField coarse = summariseField(field, Grid<uint8_t>(2, 2, 1));
  EXPECT_EQ(coarse.at(0, 0).coherence, 0);
}

TEST(FingerOutline, RunsRoundTheBlocksOfTheFingerArea) {
  CoarseField field = coarseField(4, 3, [](double, double) { return 0.0; });
  field.blocks[0].foreground = 0;  // a corner missing cuts the outline's corner
  const std::vector<PlanePoint> outline = fingerOutline(field);
  EXPECT_EQ(outline.size(), 5u);
  EXPECT_NEAR(depthInside(outline, {32.0, 24.0}), 24.0, 1e-9);
  EXPECT_LT(depthInside(outline, {4.0, 4.0}), 0.0);
  EXPECT_TRUE(fingerOutline(CoarseField{}).empty());
}

// A field whose ridges circle a point, as about a core.
double aboutCore(double x, double y, double coreX, double coreY) {
  return std::atan2(y - coreY, x - coreX) + kPi / 2.0;
}

TEST(CompareFields, MeasuresHowTheDirectionsAgreeUnderAnAlignment) {
  const CoarseField first =
      coarseField(20, 25, [](double x, double y) { return aboutCore(x, y, 160, 200); });
  // The same finger moved: turned by 0.3 radians counter-clockwise on screen, then shifted.
  const RigidTransform motion{0.3, 40.0, -25.0};
  const RigidTransform back = motion.inverse();
  const auto moved = [&](double coreShift) {
    return coarseField(20, 25, [&, coreShift](double x, double y) {
      const PlanePoint there = back.apply({x, y});
      // A direction turns the other way in the pixel frame, y down.
      return aboutCore(there.x, there.y, 160 + coreShift, 200) - motion.rotation;
    });
  };
  const CoarseField second = moved(0.0);
  const FieldAgreement same = compareFields(first, second, back);
  EXPECT_GT(same.agreement, 0.99);
  EXPECT_LT(same.discordance, 0.03);  // a few blocks next to the core
  EXPECT_GT(same.overlap, 250);

  // Placed without the turn, the same field disagrees wherever the turn shows.
  const FieldAgreement unturned = compareFields(first, second, {0.0, back.dx, back.dy});
  EXPECT_LT(unturned.agreement, 0.9);
  EXPECT_GT(unturned.discordance, 0.5);

  // A finger whose core lies 60 pixels away: alike far from the core, not near it.
  const FieldAgreement other = compareFields(first, moved(60.0), back);
  EXPECT_GT(other.agreement, 0.5);
  EXPECT_GT(other.discordance, 0.1);

  const FieldAgreement apart = compareFields(first, second, {0.0, 1000.0, 0.0});
  EXPECT_EQ(apart.overlap, 0);
  EXPECT_EQ(apart.agreement, 0.0);
  EXPECT_EQ(compareFields(CoarseField{}, second, back).overlap, 0);
}

}  // namespace
}  // namespace qelo
