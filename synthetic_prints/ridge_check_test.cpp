// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "synthetic_prints/angles.h"
#include "synthetic_prints/impression.h"
#include "synthetic_prints/skeleton_minutiae.h"

namespace synth {
namespace {

double angleBetween(double first, double second) {
  return std::abs(std::remainder(first - second, 2 * kPi));
}

struct Agreement {
  int checked = 0;         // true minutiae where the skeleton was searched
  int found = 0;           // ... with a skeleton minutia of the same type close by
  int rightDirection = 0;  // ... pointing the same way
  int extra = 0;           // skeleton minutiae with no true minutia close by
};

Agreement compare(const Impression& impression) {
  const SkeletonMinutiae skeleton =
      findSkeletonMinutiae(impression.width, impression.height, impression.pixels);
  Agreement agreement;
  for (const Minutia& truth : impression.truth) {
    const int x = static_cast<int>(std::lround(truth.x)), y = static_cast<int>(std::lround(truth.y));
    if (!skeleton.searched[static_cast<std::size_t>(y) * impression.width + x]) continue;
    ++agreement.checked;
    for (const Minutia& seen : skeleton.minutiae) {
      if (seen.type != truth.type || std::hypot(seen.x - truth.x, seen.y - truth.y) > 5.0) continue;
      ++agreement.found;
      agreement.rightDirection += angleBetween(seen.direction, truth.direction) < kPi / 6;
      break;
    }
  }
  for (const Minutia& seen : skeleton.minutiae) {
    bool explained = false;
    for (const Minutia& truth : impression.truth)
      explained = explained || std::hypot(seen.x - truth.x, seen.y - truth.y) <= 8.0;
    agreement.extra += !explained;
  }
  return agreement;
}

TEST(RidgeCheck, SkeletonOfAGoodPrintShowsTheTrueMinutiae) {
  Agreement total;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    FingerSpec fingerSpec;
    fingerSpec.seed = seed;
    const Finger finger = makeFinger(fingerSpec);
    for (const Placement placement : {Placement::Canonical, Placement::Varied}) {
      ImpressionOptions options;
      options.placement = placement;
      const Agreement agreement = compare(renderImpression(finger, seed, options));
      total.checked += agreement.checked;
      total.found += agreement.found;
      total.rightDirection += agreement.rightDirection;
      total.extra += agreement.extra;
    }
  }
  // Measured: about 97% found, 90% of those within 30 degrees by the skeleton's rough
  // direction estimate, and under 3% extra.
  const auto summary = testing::Message()
                       << "checked " << total.checked << ", found " << total.found
                       << ", right direction " << total.rightDirection << ", extra " << total.extra;
  ASSERT_GT(total.checked, 200) << summary;
  EXPECT_GE(total.found, 0.9 * total.checked) << summary;
  EXPECT_GE(total.rightDirection, 0.8 * total.found) << summary;
  EXPECT_LE(total.extra, 0.1 * total.checked) << summary;
}

}  // namespace
}  // namespace synth
