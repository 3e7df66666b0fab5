// SPDX-License-Identifier: MIT
#include "synthetic_impressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator_test_support.h"

namespace kryd {
namespace {

constexpr uint8_t kUntouched = 0x5A;

// How many minutiae of `first` have one of the same type in `second` within 10 pixels,
// both taken back into the finger's own frame through their impression's placement.
int minutiaeSeenInBoth(const synth::Impression& first, const synth::Impression& second) {
  int seen = 0;
  for (const synth::Minutia& minutia : first.truth) {
    const synth::Point here = first.transform.applyInverse({minutia.x, minutia.y});
    const bool found = std::any_of(
        second.truth.begin(), second.truth.end(), [&](const synth::Minutia& other) {
          const synth::Point there = second.transform.applyInverse({other.x, other.y});
          return other.type == minutia.type &&
                 std::hypot(here.x - there.x, here.y - there.y) < 10.0;
        });
    seen += found ? 1 : 0;
  }
  return seen;
}

TEST(SyntheticImpressions, TouchesOfOneFingerShareItsMinutiaeAndOtherFingersDoNot) {
  SyntheticImpressions impressions;
  // Captures 0 and 3 of a scanner touch its first finger, capture 1 its second.
  const synth::Impression first = impressions.impression(400, 500, 1, 0);
  const synth::Impression again = impressions.impression(400, 500, 1, 3);
  const synth::Impression otherFinger = impressions.impression(400, 500, 1, 1);
  const synth::Impression otherScanner = impressions.impression(400, 500, 2, 0);
  ASSERT_GE(first.truth.size(), 12u);
  EXPECT_NE(first.pixels, again.pixels);  // a new touch, not the same picture
  EXPECT_GE(minutiaeSeenInBoth(first, again), static_cast<int>(first.truth.size()) / 2);
  EXPECT_LE(minutiaeSeenInBoth(first, otherFinger), static_cast<int>(first.truth.size()) / 4);
  EXPECT_LE(minutiaeSeenInBoth(first, otherScanner), static_cast<int>(first.truth.size()) / 4);
}

TEST(SyntheticImpressions, GivesEveryFingerOfEveryScannerItsOwnSeed) {
  const int32_t kScannerIds[] = {1, 2, -1, 0, 2147483647};
  std::vector<uint64_t> seeds;
  for (int32_t id : kScannerIds) {
    for (uint64_t finger = 0; finger < kFingersPerScanner; ++finger) {
      seeds.push_back(fingerSeed(id, finger));
    }
  }
  std::sort(seeds.begin(), seeds.end());
  EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
}

TEST(SyntheticImpressions, DrawsRidgesAtTheScannersSize) {
  constexpr std::size_t kWidth = 400;
  constexpr std::size_t kHeight = 500;
  SyntheticImpressions impressions;
  for (uint64_t capture : {0u, 1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(testing::Message() << "capture " << capture);
    std::vector<uint8_t> pixels(kWidth * kHeight, kUntouched);
    impressions.draw(pixels.data(), kWidth, kHeight, 1, capture);
    double sum = 0;
    double sumOfSquares = 0;
    for (uint8_t pixel : pixels) {
      sum += pixel;
      sumOfSquares += static_cast<double>(pixel) * pixel;
    }
    const double mean = sum / static_cast<double>(pixels.size());
    EXPECT_GT(std::sqrt(sumOfSquares / static_cast<double>(pixels.size()) - mean * mean), 25.0);
    const int crossings = crossingsThroughMiddle(pixels, kWidth, kHeight);
    EXPECT_GT(crossings, 30);   // at least 15 ridges across the finger
    EXPECT_LT(crossings, 150);  // but not pixel-to-pixel flicker
  }
}

TEST(SyntheticImpressions, WritesExactlyTheGivenAreaAtEverySize) {
  struct Case {
    std::size_t width;
    std::size_t height;
  };
  const Case kCases[] = {{0, 5}, {1, 1}, {17, 3}, {63, 500}, {64, 64}, {800, 90}, {801, 100},
                         {100, 2000}};
  SyntheticImpressions impressions;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint8_t> pixels(c.width * c.height + 8, kUntouched);
    impressions.draw(pixels.data(), c.width, c.height, 1, 5);
    EXPECT_TRUE(std::all_of(pixels.end() - 8, pixels.end(),
                            [](uint8_t pixel) { return pixel == kUntouched; }));
    if (c.width * c.height > 1) {
      EXPECT_NE(std::count(pixels.begin(), pixels.end() - 8, kUntouched),
                static_cast<std::ptrdiff_t>(c.width * c.height));
    }
  }
}

// Captures through the simulator: scanner, finger and touch follow from the order of the
// captures alone.
std::vector<std::vector<uint8_t>> captureInTurn(Simulator& simulator) {
  std::vector<std::vector<uint8_t>> images;
  const KRYDScanner kScanners[] = {scannerRecord("Sim-A", 1), scannerRecord("Sim-B", 2),
                                   scannerRecord("Sim-A", 1)};
  for (const KRYDScanner& scanner : kScanners) {
    uint64_t width = 96;
    uint64_t height = 120;
    images.emplace_back(width * height, kUntouched);
    EXPECT_EQ(simulator.getFingerprint(scanner, images.back().data(), &width, &height, 0),
              kKrydSuccess);
  }
  uint64_t width = 96;
  uint64_t height = 120;
  images.emplace_back(width * height, kUntouched);
  EXPECT_EQ(simulator.getFirstFingerprint(images.back().data(), &width, &height, 0),
            kKrydSuccess);
  return images;
}

TEST(SyntheticImpressions, SameCapturesGiveTheSameImagesInEveryRun) {
  const char* const kScenario = "finger-delay 0\nimage-size 96 120\n";
  const std::vector<std::vector<uint8_t>> first = captureInTurn(*simulatorFor(kScenario));
  const std::vector<std::vector<uint8_t>> second = captureInTurn(*simulatorFor(kScenario));
  EXPECT_EQ(first, second);
  for (std::size_t one = 0; one < first.size(); ++one) {
    for (std::size_t other = one + 1; other < first.size(); ++other) {
      EXPECT_NE(first[one], first[other]) << "captures " << one << " and " << other;
    }
  }
}

}  // namespace
}  // namespace kryd
