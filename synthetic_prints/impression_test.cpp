// SPDX-License-Identifier: MIT
#include "synthetic_prints/impression.h"

#include <gtest/gtest.h>

#include <cmath>

#include "synthetic_prints/angles.h"

namespace synth {
namespace {

double angleBetween(double first, double second) {
  return std::abs(std::remainder(first - second, 2 * kPi));
}

TEST(Transform, InverseUndoesApply) {
  Transform transform;
  transform.rotation = 0.4;
  transform.shiftX = 12.0;
  transform.shiftY = -7.0;
  transform.centreX = 200.0;
  transform.centreY = 250.0;
  const Point point{31.0, 402.0};
  const Point back = transform.applyInverse(transform.apply(point));
  EXPECT_NEAR(back.x, point.x, 1e-9);
  EXPECT_NEAR(back.y, point.y, 1e-9);
}

TEST(Transform, RotatesCounterClockwiseAsDisplayed) {
  Transform transform;
  transform.rotation = kPi / 2;
  // A point to the right of the centre ends up above it (smaller y) on the display.
  const Point turned = transform.apply({1.0, 0.0});
  EXPECT_NEAR(turned.x, 0.0, 1e-12);
  EXPECT_NEAR(turned.y, -1.0, 1e-12);
  EXPECT_NEAR(transform.applyToDirection(0.0), kPi / 2, 1e-12);
}

TEST(Impression, CanonicalTruthIsTheFingersVisibleMinutiae) {
  FingerSpec fingerSpec;
  fingerSpec.seed = 21;
  const Finger finger = makeFinger(fingerSpec);
  ImpressionOptions options;
  options.placement = Placement::Canonical;
  const Impression impression = renderImpression(finger, 1, options);
  EXPECT_EQ(impression.transform.rotation, 0.0);
  // Only the slight distortion moves them; a few near the outline may drop out.
  EXPECT_GE(impression.truth.size() + 8, finger.minutiae.size());
  for (const Minutia& seen : impression.truth) {
    double nearest = 1e9;
    for (const Minutia& minutia : finger.minutiae)
      nearest = std::min(nearest, std::hypot(seen.x - minutia.x, seen.y - minutia.y));
    EXPECT_LT(nearest, 4.0);
  }
}

TEST(Impression, TruthOfEveryImpressionFollowsItsTransform) {
  FingerSpec fingerSpec;
  fingerSpec.seed = 8;
  const Finger finger = makeFinger(fingerSpec);
  ImpressionOptions options;
  double largestRotation = 0.0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "impression " << seed);
    const Impression impression = renderImpression(finger, seed, options);
    largestRotation = std::max(largestRotation, std::abs(impression.transform.rotation));
    EXPECT_LE(std::abs(impression.transform.rotation), 30.5 * kPi / 180);
    EXPECT_LT(impression.truth.size(), finger.minutiae.size() + 1);
    // Each minutia seen goes back, through the rigid transform, to a minutia of the finger
    // of the same type and nearly the same direction; only the distortion separates them.
    for (const Minutia& seen : impression.truth) {
      EXPECT_GE(seen.x, 0.0);
      EXPECT_GE(seen.y, 0.0);
      EXPECT_LE(seen.x, fingerSpec.width - 1.0);
      EXPECT_LE(seen.y, fingerSpec.height - 1.0);
      const Point back = impression.transform.applyInverse({seen.x, seen.y});
      const Minutia* nearest = nullptr;
      double nearestDistance = 1e9;
      for (const Minutia& minutia : finger.minutiae) {
        const double distance = std::hypot(back.x - minutia.x, back.y - minutia.y);
        if (distance < nearestDistance) {
          nearestDistance = distance;
          nearest = &minutia;
        }
      }
      ASSERT_NE(nearest, nullptr);
      EXPECT_LT(nearestDistance, 10.0);
      EXPECT_EQ(seen.type, nearest->type);
      EXPECT_LT(angleBetween(seen.direction - impression.transform.rotation, nearest->direction),
                0.2);
    }
  }
  EXPECT_GT(largestRotation, 5.0 * kPi / 180);
}

}  // namespace
}  // namespace synth
