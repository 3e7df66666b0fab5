// SPDX-License-Identifier: MIT
#include "record_description.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace qelo_template {
namespace {

// Checks the text and JSON descriptions of one hand-built record, and the names given to finger
// position and impression type codes. The record is built in memory without a file or parser, and
// both writers get the same one, so a changed value here must be carried into the expected text
// and the JSON checks. The view's place in the list is 1 but its view number is 2, so a writer
// that confused the two would fail.
qelo::IsoRecord sampleRecord() {
  qelo::IsoRecord record;
  record.length = 52;
  record.certificationFlag = 1;
  record.deviceType = 0x123;
  record.xResolution = 197;
  record.yResolution = 197;
  qelo::IsoRecordView view;
  view.view.width = 256;
  view.view.height = 364;
  view.view.fingerPosition = 7;
  view.view.impressionType = 8;
  view.view.quality = 63;
  view.viewNumber = 2;
  view.extendedDataLength = 4;
  // One angle step is 360/256 = 1.40625 degrees: 64 steps make 90.0, and 1 step shows as 1.4 in
  // the text table.
  view.view.minutiae = {{100, 200, qelo::decodeAngle(64), qelo::MinutiaType::Ending, 80},
                        {5, 7, qelo::decodeAngle(1), qelo::MinutiaType::Bifurcation, 0}};
  record.views = {view};
  return record;
}

TEST(RecordText, ListsHeaderViewAndMinutiae) {
  std::ostringstream out;
  writeRecordText(out, sampleRecord());
  // Comparing the whole text pins column widths and line ends as well as values; device type 0x123
  // appears in decimal, 291.
  EXPECT_EQ(out.str(),
            "finger minutiae record, ISO/IEC 19794-2:2005, 52 bytes\n"
            "capture equipment: certification flag 1, device type 291\n"
            "image: 256 x 364 pixels, 197 x 197 pixels per cm\n"
            "finger views: 1\n"
            "view 1: finger position 7 (left index), view number 2, impression type 8 (swipe), "
            "quality 63, 2 minutiae, extended data 4 bytes\n"
            "    #  type            x      y   angle  quality\n"
            "    1  ending         100    200    90.0       80\n"
            "    2  bifurcation      5      7     1.4        0\n");
}

TEST(RecordJson, HoldsEveryFieldAndMinutia) {
  std::ostringstream out;
  writeRecordJson(out, sampleRecord());
  const nlohmann::json json = nlohmann::json::parse(out.str());
  EXPECT_EQ(json["length"], 52);
  EXPECT_EQ(json["device_type"], 291);
  EXPECT_EQ(json["width"], 256);
  // Stops the test here on a wrong count, because the next line indexes view 0.
  ASSERT_EQ(json["views"].size(), 1u);
  const nlohmann::json& view = json["views"][0];
  EXPECT_EQ(view["finger_position"], 7);
  EXPECT_EQ(view["view_number"], 2);
  EXPECT_EQ(view["impression_type"], 8);
  EXPECT_EQ(view["extended_data_length"], 4);
  ASSERT_EQ(view["minutiae"].size(), 2u);
  EXPECT_EQ(view["minutiae"][0]["type"], "ending");
  // JSON carries the angle twice: in the record's own steps (64) and in degrees (90).
  EXPECT_EQ(view["minutiae"][0]["angle"], 64);
  EXPECT_EQ(view["minutiae"][0]["angle_degrees"], 90.0);
  EXPECT_EQ(view["minutiae"][1]["type"], "bifurcation");
  // Exact equality holds because 1.40625 is 45/32, which a double stores without rounding.
  EXPECT_EQ(view["minutiae"][1]["angle_degrees"], 1.40625);
  EXPECT_EQ(view["minutiae"][1]["y"], 7);
}

TEST(RecordNames, NameCodesAndSayWhenUnknown) {
  EXPECT_STREQ(fingerPositionName(0), "unknown");
  EXPECT_STREQ(fingerPositionName(1), "right thumb");
  EXPECT_STREQ(fingerPositionName(10), "left little");
  EXPECT_STREQ(fingerPositionName(11), "not a finger position");
  EXPECT_STREQ(impressionTypeName(0), "live-scan plain");
  EXPECT_STREQ(impressionTypeName(5), "unknown impression type");
}

}  // namespace
}  // namespace qelo_template
