// SPDX-License-Identifier: MIT
#include "extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "angles.h"
#include "iso_record.h"
#include "test_images.h"

namespace qelo {
namespace {

using test::TestImage;

FingerView extract(const TestImage& image) {
  return extractMinutiae(image.pixels.data(), image.width, image.height);
}

double angleBetween(double a, double b) {
  double difference = std::fmod(std::abs(a - b), 2.0 * kPi);
  return std::min(difference, 2.0 * kPi - difference);
}

TEST(Extractor, FindsTheDrawnMinutiaWithItsTypePlaceAndDirection) {
  struct Case {
    MinutiaType type;
    double ridgeDegrees;  // image coordinates, y downwards
  };
  const Case kCases[] = {
      {MinutiaType::Ending, 0.0},        {MinutiaType::Ending, 60.0},
      {MinutiaType::Ending, 135.0},      {MinutiaType::Ending, 250.0},
      {MinutiaType::Bifurcation, 0.0},   {MinutiaType::Bifurcation, 100.0},
      {MinutiaType::Bifurcation, 200.0}, {MinutiaType::Bifurcation, 315.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.type == MinutiaType::Ending ? "ending" : "fork") << " at "
                                    << c.ridgeDegrees << " degrees");
    double ridge = c.ridgeDegrees * kPi / 180.0;
    FingerView view = extract(test::dislocationImage(200, 200, 9.0, ridge, 100.0, 100.0, c.type));
    // The record's angle is counter-clockwise with y upwards.
    double expectedAngle = std::atan2(-std::sin(ridge), std::cos(ridge));
    int matching = 0;
    for (const Minutia& minutia : view.minutiae) {
      bool near = std::hypot(minutia.x - 100.0, minutia.y - 100.0) <= 6.0;
      if (near && minutia.type == c.type && angleBetween(minutia.angle, expectedAngle) <= kPi / 6.0) {
        ++matching;
      }
    }
    EXPECT_EQ(matching, 1);
    EXPECT_LE(view.minutiae.size(), 2u);
  }
}

TEST(Extractor, FindsNoMinutiaeInPlainStripes) {
  const double kPeriods[] = {7.0, 9.0, 12.0};
  const double kDegrees[] = {0.0, 30.0, 90.0, 145.0};
  for (double period : kPeriods) {
    for (double degrees : kDegrees) {
      SCOPED_TRACE(testing::Message() << "period " << period << ", " << degrees << " degrees");
      FingerView view = extract(test::stripeImage(160, 160, period, degrees * kPi / 180.0));
      EXPECT_TRUE(view.minutiae.empty()) << view.minutiae.size() << " minutiae";
    }
  }
}

TEST(Extractor, FindsTheSameMinutiaeWithOrWithoutALineTheSensorDrawsAtTheImageEdge) {
  struct Case {
    const char* name;
    bool column;  // a column at the right, else a row at the bottom
    uint8_t value;
  };
  const Case kCases[] = {
      {"dark column", true, 100},
      {"dark row", false, 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Ridges running towards the line fade out a few pixels before it, as a
    // finger does where it leaves the sensor.
    TestImage image = test::stripeImage(160, 160, 9.0, c.column ? 0.3 : kPi / 2.0 + 0.3);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int depth = 159 - (c.column ? x : y);
        uint8_t& pixel = image.pixels[static_cast<std::size_t>(y) * image.width + x];
        const double faded = std::clamp((depth - 6) / 12.0, 0.0, 1.0);
        pixel = static_cast<uint8_t>(std::lround(250.0 - (250.0 - pixel) * faded));
      }
    }
    TestImage lined = image;
    for (int i = 0; i < 160; ++i) {
      const std::size_t line = c.column ? static_cast<std::size_t>(i) * 160 + 159 : 159 * 160 + i;
      lined.pixels[line] = c.value;
    }
    const FingerView plain = extract(image);
    const FingerView view = extract(lined);
    ASSERT_EQ(view.minutiae.size(), plain.minutiae.size());
    for (std::size_t i = 0; i < plain.minutiae.size(); ++i) {
      EXPECT_EQ(view.minutiae[i].x, plain.minutiae[i].x);
      EXPECT_EQ(view.minutiae[i].y, plain.minutiae[i].y);
    }
  }
}

TEST(Extractor, GivesAValidRecordForAnyAcceptedImage) {
  struct Case {
    const char* what;
    TestImage image;
  };
  const Case kCases[] = {
      {"blank", test::uniformImage(256, 364, 255)},
      {"dark", test::uniformImage(256, 364, 0)},
      {"tiny stripes", test::stripeImage(64, 64, 9.0, 0.5)},
      {"noise", test::noiseImage(300, 200, 7)},
      {"narrow", test::stripeImage(64, 4096, 9.0, 1.0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FingerView view = extract(c.image);
    EXPECT_EQ(view.width, c.image.width);
    EXPECT_EQ(view.height, c.image.height);
    EXPECT_LE(view.quality, 100);
    for (const Minutia& minutia : view.minutiae) {
      EXPECT_TRUE(minutia.x >= 0 && minutia.x < c.image.width && minutia.y >= 0 &&
                  minutia.y < c.image.height);
      EXPECT_TRUE(minutia.angle >= 0.0 && minutia.angle < 2.0 * kPi);
      EXPECT_LE(minutia.quality, 100);
    }
    EXPECT_TRUE(parseIsoRecord(writeIsoRecord(view)));
  }
}

TEST(Extractor, FindsNoMinutiaeWithoutRidges) {
  EXPECT_TRUE(extract(test::uniformImage(256, 364, 255)).minutiae.empty());
  EXPECT_TRUE(extract(test::uniformImage(256, 364, 0)).minutiae.empty());
  EXPECT_EQ(extract(test::uniformImage(256, 364, 128)).quality, 0);
}

TEST(Extractor, HandlesTheLargestImage) {
  TestImage image = test::uniformImage(4096, 4096, 200);
  // A patch of ridges in one corner, so that every stage runs on a full-size frame.
  TestImage patch = test::dislocationImage(256, 256, 9.0, 0.3, 128.0, 128.0, MinutiaType::Ending);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      image.pixels[static_cast<std::size_t>(y + 3840) * 4096 + x + 3840] =
          patch.pixels[static_cast<std::size_t>(y) * 256 + x];
    }
  }
  FingerView view = extract(image);
  EXPECT_EQ(view.width, 4096);
  EXPECT_FALSE(view.minutiae.empty());
  for (const Minutia& minutia : view.minutiae) {
    EXPECT_TRUE(minutia.x >= 3840 && minutia.y >= 3840);
  }
}

TEST(Extractor, GivesTheSameMinutiaeForTheSameImage) {
  TestImage image = test::dislocationImage(200, 180, 8.0, 1.0, 90.0, 80.0, MinutiaType::Bifurcation);
  EXPECT_EQ(writeIsoRecord(extract(image)), writeIsoRecord(extract(image)));
}

TEST(Extractor, HandsOutTheCoarseFieldBesideTheSameMinutiae) {
  const TestImage ridges =
      test::dislocationImage(200, 180, 8.0, 1.0, 90.0, 80.0, MinutiaType::Ending);
  const Extraction extraction =
      extractMinutiaeAndField(ridges.pixels.data(), ridges.width, ridges.height);
  EXPECT_EQ(writeIsoRecord(extraction.view), writeIsoRecord(extract(ridges)));
  EXPECT_EQ(extraction.field.columns, 13);  // 200 pixels in blocks of 16
  EXPECT_EQ(extraction.field.rows, 12);
  EXPECT_FALSE(extraction.field.empty());

  const TestImage blank = test::uniformImage(256, 364, 255);
  EXPECT_TRUE(
      extractMinutiaeAndField(blank.pixels.data(), blank.width, blank.height).field.empty());
  std::vector<uint8_t> tiny(32 * 32, 0);
  const Extraction rejected = extractMinutiaeAndField(tiny.data(), 32, 32);
  EXPECT_EQ(rejected.view.width, 0);
  EXPECT_TRUE(rejected.field.empty());
}

TEST(Extractor, RejectsImagesOutsideTheAcceptedSizes) {
  std::vector<uint8_t> pixels(64 * 64, 0);
  EXPECT_TRUE(isAcceptableImage(pixels.data(), 64, 64));
  EXPECT_FALSE(isAcceptableImage(nullptr, 64, 64));
  EXPECT_FALSE(isAcceptableImage(pixels.data(), 63, 64));
  EXPECT_FALSE(isAcceptableImage(pixels.data(), 64, 4097));
  EXPECT_FALSE(isAcceptableImage(pixels.data(), -64, 64));
  EXPECT_EQ(extractMinutiae(pixels.data(), 63, 64).width, 0);
}

}  // namespace
}  // namespace qelo
