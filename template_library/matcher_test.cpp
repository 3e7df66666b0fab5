// SPDX-License-Identifier: MIT
#include "matcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "angles.h"
#include "test_dice.h"

namespace qelo {
namespace {

using test::Dice;

// Minutiae spread over a 300 x 400 print, no two closer than 14 pixels.
FingerView randomView(uint32_t seed, std::size_t count) {
  Dice dice(seed);
  FingerView view{300, 400, 0, 0, 80, {}};
  while (view.minutiae.size() < count) {
    const int x = static_cast<int>(dice.uniform(20, 280));
    const int y = static_cast<int>(dice.uniform(20, 380));
    bool crowded = false;
    for (const Minutia& m : view.minutiae) {
      crowded = crowded || std::hypot(m.x - x, m.y - y) < 14.0;
    }
    if (crowded) continue;
    const MinutiaType type = dice.uniform(0, 1) < 0.5 ? MinutiaType::Ending : MinutiaType::Bifurcation;
    view.minutiae.push_back({x, y, dice.uniform(0, 2 * kPi), type, 60});
  }
  return view;
}

// Moves `view` by `transform`, jitters every minutia by up to `jitter` pixels and
// a few degrees, drops every `dropEvery`-th minutia (0: none) and adds `extra`
// spurious ones. The i-th kept minutia remembers its origin in `origin`.
FingerView otherImpression(const FingerView& view, const RigidTransform& transform, double jitter,
                           std::size_t dropEvery, std::size_t extra, uint32_t seed,
                           std::vector<int>* origin = nullptr) {
  Dice dice(seed);
  FingerView moved{view.width, view.height, 0, 0, 70, {}};
  for (std::size_t i = 0; i < view.minutiae.size(); ++i) {
    if (dropEvery != 0 && i % dropEvery == dropEvery - 1) continue;
    const Minutia& m = view.minutiae[i];
    const PlanePoint p = transform.apply({static_cast<double>(m.x), static_cast<double>(m.y)});
    const double angle = transform.applyToAngle(m.angle + dice.uniform(-5, 5) * kDegree);
    moved.minutiae.push_back({static_cast<int>(std::lround(p.x + dice.uniform(-jitter, jitter))),
                              static_cast<int>(std::lround(p.y + dice.uniform(-jitter, jitter))),
                              std::fmod(angle, 2 * kPi), m.type, m.quality});
    if (origin != nullptr) origin->push_back(static_cast<int>(i));
  }
  const FingerView noise = randomView(seed + 1000, extra);
  for (const Minutia& m : noise.minutiae) moved.minutiae.push_back(m);
  return moved;
}

void expectSameTransform(const RigidTransform& actual, const RigidTransform& expected,
                         double pixels, double degrees) {
  EXPECT_LE(angleDistance(actual.rotation, expected.rotation), degrees * kDegree);
  for (const PlanePoint corner : {PlanePoint{0, 0}, PlanePoint{300, 0}, PlanePoint{0, 400},
                                  PlanePoint{300, 400}, PlanePoint{150, 200}}) {
    const PlanePoint a = actual.apply(corner);
    const PlanePoint e = expected.apply(corner);
    EXPECT_LE(std::hypot(a.x - e.x, a.y - e.y), pixels) << "at " << corner.x << "," << corner.y;
  }
}

TEST(RigidTransform, TurnsCounterClockwiseAsDisplayed) {
  const RigidTransform quarterTurn{kPi / 2, 0, 0};
  const PlanePoint right = quarterTurn.apply({10, 0});
  EXPECT_NEAR(right.x, 0.0, 1e-9);
  EXPECT_NEAR(right.y, -10.0, 1e-9);  // up on the screen
  EXPECT_NEAR(quarterTurn.applyToAngle(0.0), kPi / 2, 1e-9);
}

TEST(RigidTransform, ComposesAndInverts) {
  const RigidTransform first{0.4, 12, -7};
  const RigidTransform second{5.9, -30, 44};
  const PlanePoint point{37, 81};
  const PlanePoint twice = second.apply(first.apply(point));
  const PlanePoint combined = second.after(first).apply(point);
  EXPECT_NEAR(twice.x, combined.x, 1e-9);
  EXPECT_NEAR(twice.y, combined.y, 1e-9);
  const PlanePoint back = first.inverse().apply(first.apply(point));
  EXPECT_NEAR(back.x, point.x, 1e-9);
  EXPECT_NEAR(back.y, point.y, 1e-9);
}

TEST(FitRigidTransform, RecoversTheMotionOfExactPoints) {
  const RigidTransform motion{1.2, 25, -13};
  const std::vector<PlanePoint> from{{10, 20}, {200, 40}, {90, 300}, {150, 150}};
  std::vector<PlanePoint> to;
  for (const PlanePoint& p : from) to.push_back(motion.apply(p));
  expectSameTransform(fitRigidTransform(from, to), motion, 1e-6, 1e-6);
}

TEST(FitRigidTransform, GivesTheIdentityWithoutPoints) {
  const RigidTransform fitted = fitRigidTransform({}, {});
  EXPECT_EQ(fitted.rotation, 0.0);
  EXPECT_EQ(fitted.dx, 0.0);
  EXPECT_EQ(fitted.dy, 0.0);
}

TEST(MatchViews, PairsEveryMinutiaOfIdenticalViews) {
  const FingerView view = randomView(7, 40);
  const MatchResult result = matchViews(view, view);
  EXPECT_DOUBLE_EQ(result.score, 1.0);
  ASSERT_EQ(result.pairs.size(), 40u);
  for (const MinutiaPair& pair : result.pairs) EXPECT_EQ(pair.first, pair.second);
  expectSameTransform(result.transform, RigidTransform{}, 0.5, 0.5);
}

TEST(MatchViews, WeighsMinutiaeTheSmallerViewCannotSeeLess) {
  // A template fused from several impressions reaches beyond what one probe shows: its
  // n shared minutiae plus 20 far away score sqrt(n / (n + 20)), not n / (n + 20).
  FingerView part{300, 400, 0, 0, 80, {}};
  for (const Minutia& m : randomView(11, 45).minutiae) {
    if (m.x < 150) part.minutiae.push_back(m);
  }
  FingerView larger = part;
  for (const Minutia& m : randomView(12, 20).minutiae) {
    larger.minutiae.push_back({m.x + 600, m.y, m.angle, m.type, m.quality});
  }
  const double shared = static_cast<double>(part.minutiae.size());
  const double expected = std::sqrt(shared / (shared + 20.0));
  EXPECT_NEAR(matchScore(larger, part), expected, 1e-6);
  EXPECT_NEAR(matchScore(part, larger), expected, 1e-6);
}

TEST(MatchViews, RecoversTheMotionBetweenImpressions) {
  struct Case {
    RigidTransform motion;
    double jitter;
    std::size_t dropEvery;
    std::size_t extra;
  };
  const Case kCases[] = {
      {{0.0, 0, 0}, 0.0, 0, 0},
      {{10 * kDegree, 20, -15}, 2.0, 0, 0},
      {{-30 * kDegree, -40, 25}, 3.0, 4, 8},     // a quarter lost, spurious ones added
      {{170 * kDegree, 300, 420}, 3.0, 3, 12},   // upside down: a third lost
      {{25 * kDegree, 60, 60}, 4.0, 2, 10},      // half lost
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.motion.rotation / kDegree << " drop every "
                                    << c.dropEvery);
    const FingerView original = randomView(11, 45);
    std::vector<int> origin;
    const FingerView moved = otherImpression(original, c.motion, c.jitter, c.dropEvery, c.extra, 5, &origin);
    // Fit the second view onto the first: the answer undoes the motion.
    const MatchResult result = matchViews(original, moved);
    expectSameTransform(result.transform, c.motion.inverse(), 3.0, 3.0);
    std::size_t right = 0;
    for (const MinutiaPair& pair : result.pairs) {
      if (static_cast<std::size_t>(pair.second) < origin.size() &&
          origin[static_cast<std::size_t>(pair.second)] == pair.first) {
        ++right;
      }
    }
    EXPECT_GE(right, origin.size() * 9 / 10);
    EXPECT_LE(result.pairs.size() - right, 2u);
  }
}

TEST(MatchScore, SeparatesImpressionsOfOneFingerFromOtherFingers) {
  const FingerView finger = randomView(21, 50);
  const FingerView sameFinger = otherImpression(finger, {0.3, -20, 35}, 3.0, 3, 15, 9);
  const double genuine = matchScore(finger, sameFinger);
  EXPECT_GT(genuine, 0.25);
  for (uint32_t seed = 100; seed < 110; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const double impostor = matchScore(finger, randomView(seed, 50));
    EXPECT_LT(impostor, 0.05);
  }
}

TEST(MatchScore, IsTheSameEitherWayRound) {
  const FingerView finger = randomView(31, 40);
  const FingerView sameFinger = otherImpression(finger, {-0.5, 10, 10}, 3.0, 4, 10, 13);
  EXPECT_NEAR(matchScore(finger, sameFinger), matchScore(sameFinger, finger), 0.02);
}

TEST(MatchViews, ScoresZeroWithoutMinutiae) {
  const FingerView empty{300, 400, 0, 0, 0, {}};
  const FingerView full = randomView(3, 30);
  const FingerView* const kCases[][2] = {{&empty, &full}, {&full, &empty}, {&empty, &empty}};
  for (const auto& c : kCases) {
    const MatchResult result = matchViews(*c[0], *c[1]);
    EXPECT_EQ(result.score, 0.0);
    EXPECT_TRUE(result.pairs.empty());
  }
}

TEST(MatchViews, CopesWithOneMinutiaOnEachSide) {
  const FingerView one = randomView(4, 1);
  const MatchResult result = matchViews(one, randomView(5, 1));
  EXPECT_LE(result.pairs.size(), 1u);
  EXPECT_GE(result.score, 0.0);
  EXPECT_LE(result.score, 1.0);
}

}  // namespace
}  // namespace qelo
