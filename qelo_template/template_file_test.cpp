// SPDX-License-Identifier: MIT
#include "template_file.h"

#include <gtest/gtest.h>

#include "test_records.h"

namespace qelo_template {
namespace {

using Bytes = std::vector<uint8_t>;

// Covers the way from file contents to a record: decoding hex text in its three styles, reading
// binary and text files alike, the messages for unusable files, and scaling to 500 dpi. The text
// tests call parseTemplateText directly, while the file tests write small files first and go
// through readTemplateFile.
TEST(TemplateText, ReadsEveryStyleQeloCliPrints) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"0abb33\n", {0x0A, 0xBB, 0x33}},
      {"0x0A, 0xBB, 0x33\n", {0x0A, 0xBB, 0x33}},
      {"0A BB 33\n", {0x0A, 0xBB, 0x33}},
      {"  0ABB33 \r\n", {0x0A, 0xBB, 0x33}},  // either case, blanks around
      {"0x0a,0XbB", {0x0A, 0xBB}},            // cstyle without blanks
      {"ff", {0xFF}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::optional<Bytes> bytes = parseTemplateText(c.text);
    // Must stop here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(TemplateText, RejectsTextThatIsNoTemplateLine) {
  // Each text breaks one rule: "0abb3" has an odd digit count, "0x0A 0xBB" lacks the comma,
  // "0A,BB" lacks the prefixes, a trailing comma or double space leaves an empty piece, and
  // "0x0B0C" holds two bytes in one piece.
  for (const char* text : {"", " \n", "0abb3", "0abbzz", "0x0A 0xBB", "0A,BB", "0x0A, 0xBB,",
                           "0A  BB", "0A BBB", "0x0A, 0x0B0C", "hello"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseTemplateText(text));
  }
}

TEST(TemplateFile, ReadsBinaryAndTextRecordsAlike) {
  const Bytes record = qelo::writeIsoRecord(testView(1));
  std::string hex;
  for (uint8_t byte : record) {
    static const char kDigits[] = "0123456789abcdef";
    // High half first: 0xBB gives 11 and 11, written "bb".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  for (const std::string& path :
       {writeTestFile("binary.fmr", asString(record)), writeTestFile("plain.txt", hex + "\n")}) {
    SCOPED_TRACE(path);
    const qelo::IsoRecord read = readTemplateFile(path);
    ASSERT_EQ(read.views.size(), 1u);
    EXPECT_EQ(read.views[0].view.minutiae.size(), 40u);
    // The record's length field must equal the number of bytes written, whichever form the file
    // had.
    EXPECT_EQ(read.length, record.size());
  }
}

TEST(TemplateFile, NamesThePathAndWhatIsWrong) {
  Bytes truncated = qelo::writeIsoRecord(testView(1));
  // Only the bytes are cut; the length field inside still says 270, which the expected message
  // quotes.
  truncated.resize(100);
  const std::string folder = ::testing::TempDir();
  const std::string missing = folder + "no-such-template";
  const std::string text = writeTestFile("text.txt", "a letter\n");
  const std::string cut = writeTestFile("cut.fmr", asString(truncated));
  // An empty file has no byte that looks binary, so it gets the message for unusable text.
  const std::string empty = writeTestFile("empty.txt", "");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case kCases[] = {
      {missing, missing + ": no such file"},
      {folder, folder + ": a folder, not a template file"},
      {text, text + ": neither a finger minutiae record nor a template line in the plain, "
                    "cstyle or pretty style"},
      {empty, empty + ": neither a finger minutiae record nor a template line in the plain, "
                      "cstyle or pretty style"},
      {cut, cut + ": truncated: the length field says 270 bytes, there are 100"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    try {
      readTemplateFile(c.path);
      // Without this, a call that returned normally would let the case pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      // Comparing with a std::string compares characters, not pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(TemplateFile, BringsOtherResolutionsTo500Dpi) {
  qelo::IsoRecord record;
  // The scale is 197 / 394 = 0.5 on both axes, so 600 x 800 becomes 300 x 400.
  record.xResolution = 394;  // 1000 dpi
  record.yResolution = 394;
  qelo::IsoRecordView view;
  view.view.width = 600;
  view.view.height = 800;
  view.view.minutiae = {{200, 301, 1.0, qelo::MinutiaType::Ending, 50}};
  record.views = {view};
  const qelo::FingerView scaled = viewAt500Dpi(record);
  EXPECT_EQ(scaled.width, 300);
  EXPECT_EQ(scaled.height, 400);
  EXPECT_EQ(scaled.minutiae[0].x, 100);
  // 301 halves to 150.5, which shows that halves round up rather than being cut to 150.
  EXPECT_EQ(scaled.minutiae[0].y, 151);
  EXPECT_DOUBLE_EQ(scaled.minutiae[0].angle, 1.0);
}

}  // namespace
}  // namespace qelo_template
