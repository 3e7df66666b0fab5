// SPDX-License-Identifier: MIT
#include "synthetic_prints/ground_truth_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "synthetic_prints/angles.h"

namespace synth {
namespace {

TEST(GroundTruthFile, WritesOneLinePerMinutiaInDegrees) {
  const std::vector<Minutia> minutiae = {{10.0, 20.5, kPi / 2, MinutiaType::Ending},
                                         {3.25, 4.0, 2 * kPi - 1e-6, MinutiaType::Bifurcation}};
  std::ostringstream out;
  writeGroundTruth(out, minutiae);
  EXPECT_EQ(out.str(), "10.00 20.50 90.00 ending\n3.25 4.00 0.00 bifurcation\n");
}

TEST(GroundTruthFile, RoundTrips) {
  const std::vector<Minutia> minutiae = {{123.45, 67.89, 1.0, MinutiaType::Ending},
                                         {0.0, 499.0, 5.5, MinutiaType::Bifurcation}};
  std::stringstream file;
  writeGroundTruth(file, minutiae);
  const std::vector<Minutia> read = readGroundTruth(file);
  ASSERT_EQ(read.size(), minutiae.size());
  for (std::size_t index = 0; index < read.size(); ++index) {
    EXPECT_NEAR(read[index].x, minutiae[index].x, 0.005);
    EXPECT_NEAR(read[index].y, minutiae[index].y, 0.005);
    EXPECT_NEAR(read[index].direction, minutiae[index].direction, 0.0001);
    EXPECT_EQ(read[index].type, minutiae[index].type);
  }
}

TEST(GroundTruthFile, SkipsBlankAndCommentLines) {
  std::istringstream in("# x y direction type\n\n  \n1 2 180 ending\r\n");
  const std::vector<Minutia> read = readGroundTruth(in);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NEAR(read[0].direction, kPi, 1e-12);
}

TEST(GroundTruthFile, RejectsMalformedLinesNamingThem) {
  const char* const kCases[] = {
      "1 2 3",                 // no type
      "1 2 3 ridge",           // unknown type
      "1 2 360 ending",        // direction out of range
      "1 2 -1 ending",         // direction out of range
      "1 2 3 ending extra",    // trailing field
      "x 2 3 ending",          // not a number
      "nan 2 3 ending",        // not finite
  };
  for (const char* line : kCases) {
    SCOPED_TRACE(line);
    std::istringstream in(std::string("1 1 1 ending\n") + line + "\n");
    try {
      readGroundTruth(in);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("ground truth line 2 is not \"x y direction type\": ") + line);
    }
  }
}

}  // namespace
}  // namespace synth
