// SPDX-License-Identifier: MIT
#include "template_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

struct Case {
  std::vector<unsigned char> bytes;
  const char* format;
  const char* expected;
};

const Case kCases[] = {
    {{}, "plain", "\n"},
    {{}, "cstyle", "\n"},
    {{}, "pretty", "\n"},
    {{0x0A}, "plain", "0a\n"},
    {{0x0A}, "cstyle", "0x0A\n"},
    {{0x0A}, "pretty", "0A\n"},
    {{0x00, 0xFF, 0x10}, "plain", "00ff10\n"},
    {{0x00, 0xFF, 0x10}, "cstyle", "0x00, 0xFF, 0x10\n"},
    {{0x00, 0xFF, 0x10}, "pretty", "00 FF 10\n"},
    {{0xAA, 0xBB, 0xCC, 0x33}, "plain", "aabbcc33\n"},
    {{0x0A, 0xBB, 0x33}, "cstyle", "0x0A, 0xBB, 0x33\n"},
    {{0x01, 0x9f}, "pretty", "01 9F\n"},
};

TEST(TemplateText, WritesEveryStyle) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.format << " with " << c.bytes.size() << " bytes");
    std::ostringstream out;
    writeTemplateText(out, c.bytes, c.format);
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(TemplateText, KeepsOneLineForLongTemplates) {
  const std::vector<unsigned char> bytes(1000, 0x5c);
  for (const auto& [format, length] :
       {std::pair{"plain", 2000u}, {"pretty", 2999u}, {"cstyle", 5998u}}) {
    SCOPED_TRACE(format);
    std::ostringstream out;
    writeTemplateText(out, bytes, format);
    EXPECT_EQ(out.str().size(), length + 1);
    EXPECT_EQ(out.str().find('\n'), length);
  }
}

TEST(TemplateText, ReportsALineThatCannotBeWritten) {
  outputFormat = "plain";
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  try {
    printTemplate(out, {0x01});
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to write the template to standard output");
  }
}

}  // namespace
