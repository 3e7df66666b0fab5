// SPDX-License-Identifier: MIT
// The extractor against the exactly known minutiae of synthetic fingers.
#include <gtest/gtest.h>

#include <cmath>

#include "angles.h"
#include "extractor.h"
#include "minutia_pairing.h"
#include "synthetic_prints/finger.h"
#include "synthetic_prints/impression.h"

namespace qelo {
namespace {

std::vector<Minutia> truthOf(const synth::Impression& impression) {
  std::vector<Minutia> truth;
  for (const synth::Minutia& known : impression.truth) {
    Minutia minutia;
    minutia.x = static_cast<int>(std::lround(known.x));
    minutia.y = static_cast<int>(std::lround(known.y));
    minutia.angle = known.direction;
    minutia.type = known.type == synth::MinutiaType::Ending ? MinutiaType::Ending
                                                            : MinutiaType::Bifurcation;
    truth.push_back(minutia);
  }
  return truth;
}

TEST(SyntheticAccuracy, FindsMostKnownMinutiaeAndFewOthers) {
  struct Case {
    std::uint64_t seed;
    synth::Quality quality;
  };
  const Case kCases[] = {{3, synth::Quality::Good}, {11, synth::Quality::Good}, {5, synth::Quality::Poor}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    synth::FingerSpec fingerSpec;
    fingerSpec.seed = c.seed;
    fingerSpec.quality = c.quality;
    synth::ImpressionOptions options;
    options.placement = synth::Placement::Canonical;
    synth::Impression impression = synth::renderImpression(synth::makeFinger(fingerSpec), 1, options);
    FingerView view = extractMinutiae(impression.pixels.data(), impression.width, impression.height);
    // Within 10 pixels and 30 degrees; measured about 0.9 for both on these fingers.
    PairingCounts counts = pairMinutiae(view.minutiae, truthOf(impression), 10.0, kPi / 6.0);
    ASSERT_GT(counts.expected, 20u);
    double precision = static_cast<double>(counts.paired) / static_cast<double>(counts.found);
    double recall = static_cast<double>(counts.paired) / static_cast<double>(counts.expected);
    EXPECT_GE(precision, 0.7);
    EXPECT_GE(recall, 0.7);
    EXPECT_GE(static_cast<double>(counts.sameType) / static_cast<double>(counts.paired), 0.9);
  }
}

// Some sensors give prints whose ridges differ from the valleys by a few grey
// levels only; the finger must not be taken for background for that.
TEST(SyntheticAccuracy, FindsTheMinutiaeOfAFaintPrint) {
  synth::FingerSpec fingerSpec;
  fingerSpec.seed = 3;
  synth::ImpressionOptions options;
  options.placement = synth::Placement::Canonical;
  synth::Impression impression = synth::renderImpression(synth::makeFinger(fingerSpec), 1, options);
  for (std::uint8_t& pixel : impression.pixels) {
    pixel = static_cast<std::uint8_t>(std::lround(128.0 + (pixel - 128.0) / 10.0));
  }
  FingerView view = extractMinutiae(impression.pixels.data(), impression.width, impression.height);
  PairingCounts counts = pairMinutiae(view.minutiae, truthOf(impression), 10.0, kPi / 6.0);
  ASSERT_GT(counts.expected, 20u);
  ASSERT_GT(counts.found, 0u);
  EXPECT_GE(static_cast<double>(counts.paired) / static_cast<double>(counts.found), 0.7);
  EXPECT_GE(static_cast<double>(counts.paired) / static_cast<double>(counts.expected), 0.7);
}

TEST(MinutiaPairing, PairsEachMinutiaOnceWithinDistanceAndAngle) {
  const std::vector<Minutia> expected = {{100, 100, 0.0, MinutiaType::Ending, 0},
                                         {200, 100, 1.0, MinutiaType::Bifurcation, 0}};
  const std::vector<Minutia> found = {
      {103, 100, 6.2, MinutiaType::Ending, 50},       // pairs: 3 px, about 5 degrees
      {101, 101, 0.1, MinutiaType::Bifurcation, 50},  // closer, takes the first one instead
      {200, 100, 2.0, MinutiaType::Bifurcation, 50},  // angle too far off
      {215, 100, 1.0, MinutiaType::Bifurcation, 50},  // too far away
  };
  PairingCounts counts = pairMinutiae(found, expected, 10.0, kPi / 6.0);
  EXPECT_EQ(counts.paired, 1u);
  EXPECT_EQ(counts.sameType, 0u);
  EXPECT_EQ(counts.found, 4u);
  EXPECT_EQ(counts.expected, 2u);
  ASSERT_EQ(counts.distances.size(), 1u);
  EXPECT_NEAR(counts.distances[0], std::sqrt(2.0), 1e-9);
  ASSERT_EQ(counts.angleErrors.size(), 1u);
  EXPECT_NEAR(counts.angleErrors[0], 0.1, 1e-9);
}

TEST(MinutiaPairing, MeasuresDirectionErrorsAcrossTheTurn) {
  const std::vector<Minutia> expected = {{100, 100, 0.05, MinutiaType::Ending, 0}};
  const std::vector<Minutia> found = {{100, 100, 2.0 * kPi - 0.05, MinutiaType::Ending, 50}};
  PairingCounts counts = pairMinutiae(found, expected, 10.0, kPi / 6.0);
  ASSERT_EQ(counts.angleErrors.size(), 1u);
  EXPECT_NEAR(counts.angleErrors[0], 0.1, 1e-9);
}

}  // namespace
}  // namespace qelo
