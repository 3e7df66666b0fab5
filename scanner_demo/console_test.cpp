// SPDX-License-Identifier: MIT
#include "console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct NumberCase {
  const char* text;
  std::optional<int32_t> expected;
};

const NumberCase kNumberCases[] = {
    {"", std::nullopt},
    {"abc", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"+-7", std::nullopt},
    {"x7", std::nullopt},
    {"7", 7},
    {" 7", 7},
    {"\t 7", 7},
    {"+7", 7},
    {"7 please", 7},
    {"2x", 2},
    {"0x10", 0},
    {"0 please", 0},
    {"-1", -1},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"12345678901", std::nullopt},
    {"99999999999999999999999", std::nullopt},
};

TEST(ParseNumber, ConvertsLikeStoiInBaseTen) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
    EXPECT_EQ(parseNumber(c.text), c.expected);
  }
}

TEST(ReadLine, DropsTheNewlineAndReportsTheEndOfInput) {
  std::istringstream in("first\nlast without newline");
  std::string line;
  EXPECT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "first");
  EXPECT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "last without newline");
  EXPECT_FALSE(readLine(in, line));
  EXPECT_EQ(line, "");
}

}  // namespace
