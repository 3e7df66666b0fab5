// SPDX-License-Identifier: MIT
#include "synthetic_prints/command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace synth {
namespace {

ToolOptions parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "synth-print");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, TakesDefaultsForOptionalValues) {
  const ToolOptions options = parse({"--seed", "7", "--output", "out/finger"});
  EXPECT_EQ(options.seed, 7u);
  EXPECT_EQ(options.width, 400);
  EXPECT_EQ(options.height, 500);
  EXPECT_EQ(options.impressions, 1);
  EXPECT_EQ(options.quality, Quality::Good);
  EXPECT_EQ(options.outputPrefix, "out/finger");
  EXPECT_FALSE(options.showHelp);
}

TEST(CommandLine, ReadsEveryOption) {
  const ToolOptions options = parse({"--seed", "18446744073709551615", "--width", "300",
                                     "--height", "320", "--impressions", "4", "--quality",
                                     "poor", "--output", "p"});
  EXPECT_EQ(options.seed, 18446744073709551615ull);
  EXPECT_EQ(options.width, 300);
  EXPECT_EQ(options.height, 320);
  EXPECT_EQ(options.impressions, 4);
  EXPECT_EQ(options.quality, Quality::Poor);
}

TEST(CommandLine, HelpNeedsNothingElse) { EXPECT_TRUE(parse({"--help"}).showHelp); }

TEST(CommandLine, RejectsUnusableArguments) {
  struct Case {
    std::vector<const char*> arguments;
    const char* message;
  };
  const Case kCases[] = {
      {{"--output", "p"}, "--seed is required"},
      {{"--seed", "1"}, "--output is required"},
      {{"--seed", "18446744073709551616", "--output", "p"},
       "--seed must be a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
      {{"--seed=-3", "--output", "p"},
       "--seed must be a whole number from 0 to 18446744073709551615, not '-3'"},
      {{"--seed", "12ab", "--output", "p"},
       "--seed must be a whole number from 0 to 18446744073709551615, not '12ab'"},
      {{"--seed", "1", "--output", ""}, "--output must not be empty"},
      {{"--seed", "1", "--output", "p", "--quality", "great"},
       "--quality must be good, moderate or poor, not 'great'"},
      {{"--seed", "1", "--output", "p", "--width", "10"}, "--width must be between 64 and 4096"},
      {{"--seed", "1", "--output", "p", "--height", "5000"},
       "--height must be between 64 and 4096"},
      {{"--seed", "1", "--output", "p", "--impressions", "0"},
       "--impressions must be between 1 and 1000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      parse(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(CommandLine, RejectsUnknownOptionsAndBadNumbers) {
  EXPECT_THROW(parse({"--seed", "1", "--output", "p", "--colour", "red"}), std::runtime_error);
  EXPECT_THROW(parse({"--seed", "1", "--output", "p", "--width", "wide"}), std::runtime_error);
}

}  // namespace
}  // namespace synth
