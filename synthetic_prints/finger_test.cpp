// SPDX-License-Identifier: MIT
#include "synthetic_prints/finger.h"

#include <gtest/gtest.h>

#include <cmath>

#include "synthetic_prints/angles.h"
#include "synthetic_prints/impression.h"

namespace synth {
namespace {

FingerSpec specFor(std::uint64_t seed, int width = 300, int height = 360) {
  FingerSpec fingerSpec;
  fingerSpec.seed = seed;
  fingerSpec.width = width;
  fingerSpec.height = height;
  return fingerSpec;
}

TEST(Finger, SameSpecGivesTheSameFingerAndImage) {
  const Finger first = makeFinger(specFor(5));
  const Finger second = makeFinger(specFor(5));
  ASSERT_EQ(first.minutiae.size(), second.minutiae.size());
  for (std::size_t index = 0; index < first.minutiae.size(); ++index) {
    EXPECT_EQ(first.minutiae[index].x, second.minutiae[index].x);
    EXPECT_EQ(first.minutiae[index].direction, second.minutiae[index].direction);
  }
  ImpressionOptions options;
  EXPECT_EQ(renderImpression(first, 3, options).pixels, renderImpression(second, 3, options).pixels);
}

TEST(Finger, OtherSeedsGiveOtherImages) {
  ImpressionOptions options;
  const Finger finger = makeFinger(specFor(5));
  EXPECT_NE(renderImpression(finger, 1, options).pixels, renderImpression(finger, 2, options).pixels);
  EXPECT_NE(renderImpression(finger, 1, options).pixels,
            renderImpression(makeFinger(specFor(6)), 1, options).pixels);
}

TEST(Finger, ImagesHaveTheRequestedSize) {
  const struct {
    int width, height;
  } kSizes[] = {{400, 500}, {256, 256}, {120, 90}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const Impression impression =
        renderImpression(makeFinger(specFor(1, size.width, size.height)), 1, ImpressionOptions{});
    EXPECT_EQ(impression.width, size.width);
    EXPECT_EQ(impression.height, size.height);
    EXPECT_EQ(impression.pixels.size(), static_cast<std::size_t>(size.width) * size.height);
  }
}

TEST(Finger, HasAPlausibleNumberOfWellSeparatedMinutiae) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Finger finger = makeFinger(specFor(seed, 400, 500));
    EXPECT_GE(finger.minutiae.size(), 25u);
    EXPECT_LE(finger.minutiae.size(), 80u);
    int endings = 0;
    for (const Minutia& minutia : finger.minutiae) {
      endings += minutia.type == MinutiaType::Ending;
      EXPECT_GE(minutia.direction, 0.0);
      EXPECT_LT(minutia.direction, 2 * kPi);
      for (const Minutia& other : finger.minutiae) {
        if (&other == &minutia) continue;
        EXPECT_GT(std::hypot(other.x - minutia.x, other.y - minutia.y), 12.0);
      }
    }
    EXPECT_GT(endings, 0);
    EXPECT_LT(endings, static_cast<int>(finger.minutiae.size()));
  }
}

}  // namespace
}  // namespace synth
