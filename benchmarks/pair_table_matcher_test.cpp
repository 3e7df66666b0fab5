// SPDX-License-Identifier: MIT
#include "pair_table_matcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "angles.h"
#include "synthetic_prints/finger.h"

namespace benchmark_support {
namespace {

using qelo::kDegree;
using qelo::kTwoPi;

// Positions are rounded to whole pixels here, and every minutia gets quality 60, so the pair
// table's choice of the 150 best falls back on record order.
qelo::FingerView fingerView(std::uint64_t seed) {
  synth::FingerSpec fingerSpec;
  fingerSpec.seed = seed;
  const synth::Finger finger = synth::makeFinger(fingerSpec);
  qelo::FingerView view;
  view.width = fingerSpec.width;
  view.height = fingerSpec.height;
  for (const synth::Minutia& m : finger.minutiae) {
    view.minutiae.push_back({static_cast<int>(std::lround(m.x)), static_cast<int>(std::lround(m.y)),
                             m.direction, qelo::MinutiaType::Ending, 60});
  }
  return view;
}

// `view` turned counter-clockwise as displayed by `degrees` about its centre, then shifted,
// in a frame large enough to keep every minutia.
qelo::FingerView turnedAndShifted(const qelo::FingerView& view, double degrees, int dx, int dy) {
  const double turn = degrees * kDegree;
  const double centreX = view.width / 2.0;
  const double centreY = view.height / 2.0;
  qelo::FingerView moved = view;
  // The extra 400 pixels are a margin of 200 on each side, matching the 200 added to both
  // coordinates below; change them together.
  moved.width = view.width + 400;
  moved.height = view.height + 400;
  for (qelo::Minutia& m : moved.minutiae) {
    // Both offsets are read before either coordinate is overwritten, because the new y also
    // depends on the old x.
    const double x = m.x - centreX;
    const double y = m.y - centreY;
    // y runs down, so a counter-clockwise turn as displayed takes +x towards -y.
    m.x = static_cast<int>(std::lround(centreX + 200 + dx + x * std::cos(turn) + y * std::sin(turn)));
    m.y = static_cast<int>(std::lround(centreY + 200 + dy - x * std::sin(turn) + y * std::cos(turn)));
    // fmod keeps the sign of its first argument, so a full turn is added first: 10 degrees turned
    // by -25 gives 345, not -15.
    m.angle = std::fmod(m.angle + turn + kTwoPi, kTwoPi);
  }
  return moved;
}

TEST(PairTableMatcher, ScoresAViewTurnedAndShiftedFarAboveAnUnrelatedPrint) {
  const qelo::FingerView view = fingerView(11);
  ASSERT_GE(view.minutiae.size(), 20u);
  const PairTable table = pairTableThroughRecord(view);
  const std::size_t same =
      pairTableScore(table, pairTableThroughRecord(turnedAndShifted(view, 25.0, 40, -30)));
  const std::size_t unrelated = pairTableScore(table, pairTableThroughRecord(fingerView(12)));
  // The added 20 keeps the check meaningful when the unrelated score is 0; an unrelated score of
  // 10 demands at least 60.
  EXPECT_GE(same, 4 * unrelated + 20) << "same finger " << same << ", unrelated " << unrelated;
}

TEST(PairTableMatcher, ScoresAViewWithoutMinutiaeZero) {
  const PairTable table = pairTableThroughRecord(fingerView(11));
  qelo::FingerView empty;
  empty.width = 400;
  empty.height = 500;
  const PairTable emptyTable = pairTableThroughRecord(empty);
  // The empty table is tried on each side, since the score is symmetric only up to the order
  // clusters grow in.
  EXPECT_EQ(pairTableScore(table, emptyTable), 0u);
  EXPECT_EQ(pairTableScore(emptyTable, table), 0u);
  EXPECT_EQ(pairTableScore(emptyTable, emptyTable), 0u);
}

}  // namespace
}  // namespace benchmark_support
