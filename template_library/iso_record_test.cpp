// SPDX-License-Identifier: MIT
#include "iso_record.h"

#include <gtest/gtest.h>

#include "angles.h"

namespace qelo {
namespace {

// Checks the record writer and reader against each other and against bytes worked out by hand. The
// tests start from one small view of three minutiae, which encodes to 48 bytes: header at 0, view
// header at 24, minutiae at 28, 34 and 40, extended data length at 46. The malformed-record tests
// overwrite single bytes at these offsets in a fresh copy, so changing the number of sample
// minutiae shifts the offsets and messages they expect.
FingerView sampleView() {
  FingerView view;
  view.width = 256;
  view.height = 364;
  view.fingerPosition = 7;
  view.impressionType = 0;
  view.quality = 63;
  // The angles fall on whole units (0, 128 and 64), the qualities include both ends of 0 to 100,
  // and 0x3FFF is the largest x that 14 bits hold.
  view.minutiae = {
      {100, 200, 0.0, MinutiaType::Ending, 80},
      {0x3FFF, 5, kPi, MinutiaType::Bifurcation, 100},
      {3, 4, kPi / 2.0, MinutiaType::Other, 0},
  };
  return view;
}

TEST(IsoRecord, WritesHeaderFieldsBigEndianAtTheirOffsets) {
  std::vector<uint8_t> bytes = writeIsoRecord(sampleView());
  const std::vector<uint8_t> header = {
      'F',  'M', 'R', 0,  ' ', '2', '0', 0,   // format and version
      0,    0,   0,   48,                     // length: 24 + 4 + 3 x 6 + 2
      0,    0,                                // capture equipment
      0x01, 0x00, 0x01, 0x6C,                 // 256 x 364
      0,    197, 0,   197,                    // pixels per cm
      1,    0,                                // one view, reserved
      7,    0,   63,  3,                      // position, view/impression, quality, count
  };
  // Must stop the test on a wrong size, because the iterators and indexes below would otherwise
  // run past the buffer.
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 28), header);
  EXPECT_EQ(bytes[46], 0);  // no extended data
  EXPECT_EQ(bytes[47], 0);
}

TEST(IsoRecord, PacksTypeAndCoordinatesIntoTwoWordsAndAngleIntoOneByte) {
  std::vector<uint8_t> bytes = writeIsoRecord(sampleView());
  // The type takes the top two bits of the x word: bifurcation 10 gives 0x80, joined with the high
  // six bits of 0x3FFF that makes 0xBF, and 0xFF follows.
  const std::vector<uint8_t> minutiae = {
      0x40, 100, 0x00, 200, 0,   80,   // ending: type 01
      0xBF, 0xFF, 0x00, 5,  128, 100,  // bifurcation: type 10, x 16383, angle 180°
      0x00, 3,   0x00, 4,   64,  0,    // other: type 00, angle 90°
  };
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + 46), minutiae);
}

TEST(IsoRecord, EncodesAnglesInUnitsOf360Over256Degrees) {
  struct Case {
    double degrees;
    uint8_t units;
  };
  // One unit is 1.40625 degrees. 358.6 is 255.004 units and stays 255, while 359.5 is 255.6,
  // rounds to 256 and must wrap to 0. -90 is -64 units, which wraps to 192, and 450 is 320, which
  // wraps to 64.
  const Case kCases[] = {
      {0.0, 0}, {1.4, 1}, {90.0, 64}, {180.0, 128}, {358.6, 255}, {359.5, 0}, {-90.0, 192}, {450.0, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
    EXPECT_EQ(encodeAngle(c.degrees * kPi / 180.0), c.units);
  }
  EXPECT_DOUBLE_EQ(decodeAngle(64), kPi / 2.0);
}

TEST(IsoRecord, ClampsCoordinatesToFourteenBits) {
  FingerView view = sampleView();
  // 20000 is 0x4E20, which needs a 15th bit and would spill into the type bits; a negative y would
  // likewise fill the reserved bits.
  view.minutiae = {{20000, -5, 0.0, MinutiaType::Ending, 10}};
  std::vector<uint8_t> bytes = writeIsoRecord(view);
  EXPECT_EQ(bytes[28], 0x7F);  // type 01 with x 16383
  EXPECT_EQ(bytes[29], 0xFF);
  EXPECT_EQ(bytes[30], 0x00);  // y 0
  EXPECT_EQ(bytes[31], 0x00);
}

TEST(IsoRecord, KeepsThe255MinutiaeOfHighestQualityInTheirOrder) {
  FingerView view = sampleView();
  view.minutiae.clear();
  // Since x equals the index, the parsed x values later reveal the original order.
  for (int i = 0; i < 300; ++i) {
    // Qualities 0..99 repeating: the 45 lowest-quality ones must go.
    view.minutiae.push_back({i, i, 0.0, MinutiaType::Ending, static_cast<uint8_t>(i % 100)});
  }
  std::vector<uint8_t> bytes = writeIsoRecord(view);
  EXPECT_EQ(bytes.size(), 24u + 4u + 255u * 6u + 2u);
  EXPECT_EQ(bytes[27], 255);
  std::optional<FingerView> parsed = parseIsoRecord(bytes);
  ASSERT_TRUE(parsed);
  int previousX = -1;
  for (const Minutia& minutia : parsed->minutiae) {
    // Each quality occurs three times, so dropping 45 of the 300 removes exactly qualities 0 to
    // 14.
    EXPECT_GE(minutia.quality, 15);
    // A strict increase shows both that the order survived and that no minutia was written twice.
    EXPECT_GT(minutia.x, previousX);
    previousX = minutia.x;
  }
}

TEST(IsoRecord, ParsesWhatItWrites) {
  FingerView view = sampleView();
  std::optional<FingerView> parsed = parseIsoRecord(writeIsoRecord(view));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->width, 256);
  EXPECT_EQ(parsed->height, 364);
  EXPECT_EQ(parsed->fingerPosition, 7);
  EXPECT_EQ(parsed->quality, 63);
  ASSERT_EQ(parsed->minutiae.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "minutia " << i);
    EXPECT_EQ(parsed->minutiae[i].x, view.minutiae[i].x);
    EXPECT_EQ(parsed->minutiae[i].y, view.minutiae[i].y);
    EXPECT_EQ(parsed->minutiae[i].type, view.minutiae[i].type);
    EXPECT_EQ(parsed->minutiae[i].quality, view.minutiae[i].quality);
    // The tolerance is half an angle unit, the largest error that rounding to 256 steps can cause.
    EXPECT_NEAR(parsed->minutiae[i].angle, view.minutiae[i].angle, kPi / 256.0);
  }
}

TEST(IsoRecord, RejectsMalformedRecords) {
  const std::vector<uint8_t> good = writeIsoRecord(sampleView());
  struct Case {
    const char* what;
    std::size_t offset;
    uint8_t value;
  };
  // A count of 4 needs 24 bytes of minutiae, but only 20 follow the view header. 0xC0 sets both
  // type bits of the first minutia.
  const Case kCases[] = {
      {"magic", 0, 'X'},
      {"version", 5, '3'},
      {"length", 11, 47},
      {"no views", 22, 0},
      {"too many minutiae", 27, 4},
      {"type 11", 28, 0xC0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.value;
    EXPECT_FALSE(parseIsoRecord(bytes));
  }
  // The length field still says 48 while 47 bytes are passed.
  EXPECT_FALSE(parseIsoRecord(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  EXPECT_FALSE(parseIsoRecord(nullptr, 0));
}

TEST(IsoRecord, SaysWhatIsWrongWithAMalformedRecord) {
  const std::vector<uint8_t> good = writeIsoRecord(sampleView());  // 48 bytes, 3 minutiae
  struct Case {
    std::size_t offset;
    uint8_t value;
    const char* error;
  };
  // Offset 34 is where the second minutia starts. A view count of 2 fails at the second header
  // because the first view already ends at byte 48.
  const Case kCases[] = {
      {0, 'X', "not a finger minutiae record: it does not begin with \"FMR\""},
      {5, '3', "unsupported version: only \" 20\" (ISO/IEC 19794-2:2005) is read"},
      {11, 47, "wrong length field: it says 47 bytes, there are 48"},
      {11, 49, "truncated: the length field says 49 bytes, there are 48"},
      {22, 0, "no finger views: the view count is 0"},
      {22, 2, "truncated in the header of finger view 2"},
      {27, 4, "finger view 1 announces 4 minutiae, more than the record has room for"},
      {34, 0xC0, "minutia 2 of finger view 1 has the reserved type 11"},
      {47, 1, "the extended data of finger view 1 (1 bytes) runs past the end of the record"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.value;
    // Calls the reader directly, since parseIsoRecord returns no error text.
    IsoRecordReading reading = readIsoRecord(bytes.data(), bytes.size());
    EXPECT_FALSE(reading.record);
    EXPECT_EQ(reading.error, c.error);
  }
  // The length field, at offset 8, lies within these 20 bytes and says 48, yet the message
  // expected is the one about the header size.
  EXPECT_EQ(readIsoRecord(good.data(), 20).error, "truncated: 20 bytes, a record header needs 24");
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // The length has to match the added byte, or the reader would report a wrong length field
  // instead of the leftover byte.
  longer[11] = 49;
  EXPECT_EQ(readIsoRecord(longer.data(), longer.size()).error,
            "1 bytes follow the last of 1 finger views");
}

// Another extractor's record: capture equipment, a view number, extended data,
// a second view and more than 128 minutiae of qualities we never write.
TEST(IsoRecord, ReadsFieldsItNeverWrites) {
  FingerView many = sampleView();
  many.minutiae.clear();
  for (int i = 0; i < 200; ++i) {
    // With 200 minutiae none are dropped, so indexes match after reading: minutia 199 has y 398,
    // which needs both bytes, and minutia 150 has quality 150 % 101 = 49.
    many.minutiae.push_back({i, 2 * i, 0.0, MinutiaType::Ending, static_cast<uint8_t>(i % 101)});
  }
  std::vector<uint8_t> bytes = writeIsoRecord(many);
  bytes[12] = 0x10 | 0x01;  // certified, device type 0x123
  bytes[13] = 0x23;
  bytes[25] = 0x30;  // view number 3, live-scan plain
  // Three bytes of extended data, then a second view without minutiae.
  bytes.pop_back();
  // Removes the zero extended data length, which the tail replaces with a length of 3.
  bytes.pop_back();
  // After the three data bytes comes the second view: position 2, view number 0 with impression
  // type 1, quality 40, no minutiae, and its own zero extended data length.
  const uint8_t tail[] = {0, 3, 1, 2, 3, 2, 0x01, 40, 0, 0, 0};
  bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
  bytes[22] = 2;
  // Taken only after the tail is in place: 1230 - 2 + 11 = 1239 bytes, or 0x04D7, so the two upper
  // length bytes stay 0.
  const auto length = static_cast<uint32_t>(bytes.size());
  bytes[10] = static_cast<uint8_t>(length >> 8);
  bytes[11] = static_cast<uint8_t>(length);

  IsoRecordReading reading = readIsoRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(reading.record) << reading.error;
  const IsoRecord& record = *reading.record;
  EXPECT_EQ(record.certificationFlag, 1);
  EXPECT_EQ(record.deviceType, 0x123);
  ASSERT_EQ(record.views.size(), 2u);
  EXPECT_EQ(record.views[0].viewNumber, 3);
  EXPECT_EQ(record.views[0].extendedDataLength, 3);
  ASSERT_EQ(record.views[0].view.minutiae.size(), 200u);
  EXPECT_EQ(record.views[0].view.minutiae[199].y, 398);
  EXPECT_EQ(record.views[0].view.minutiae[150].quality, 49);
  EXPECT_EQ(record.views[1].view.fingerPosition, 2);
  EXPECT_EQ(record.views[1].viewNumber, 0);
  EXPECT_EQ(record.views[1].view.impressionType, 1);
  EXPECT_EQ(record.views[1].view.quality, 40);
  // Only the first view is returned, so the empty second one must not affect the count.
  std::optional<FingerView> first = parseIsoRecord(bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->minutiae.size(), 200u);
}

}  // namespace
}  // namespace qelo
