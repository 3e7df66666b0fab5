// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <gtest/gtest.h>

namespace qelo_template {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, ReadsEachCommandWithItsOptions) {
  Command show = parseCommandLine({"show", "--json", "a.fmr"});
  EXPECT_EQ(show.action, Action::Show);
  EXPECT_TRUE(show.json);
  EXPECT_EQ(show.paths, Arguments({"a.fmr"}));

  Command match = parseCommandLine({"match", "a", "gallery"});
  EXPECT_EQ(match.action, Action::Match);
  EXPECT_DOUBLE_EQ(match.falseMatchRate, 1e-4);  // 1 in 10,000 by default
  EXPECT_EQ(match.top, 10);
  Command lenient = parseCommandLine({"match", "--fmr", "1%", "--top", "0", "a", "b"});
  EXPECT_DOUBLE_EQ(lenient.falseMatchRate, 0.01);
  EXPECT_EQ(lenient.top, 0);

  Command overlay = parseCommandLine({"overlay", "--scale", "3", "t", "i.png", "o.png"});
  EXPECT_EQ(overlay.action, Action::Overlay);
  EXPECT_EQ(overlay.scale, 3);
  EXPECT_EQ(overlay.paths, Arguments({"t", "i.png", "o.png"}));

  EXPECT_EQ(parseCommandLine({"--version"}).action, Action::Version);
  EXPECT_EQ(parseCommandLine({"--help"}).action, Action::Help);
  Command help = parseCommandLine({"match", "--help"});
  EXPECT_EQ(help.action, Action::Help);
  EXPECT_NE(help.helpText.find("--fmr"), std::string::npos);
}

TEST(CommandLine, RejectsWhatItCannotRun) {
  struct Case {
    Arguments arguments;
    const char* message;
  };
  const Case kCases[] = {
      {{"compare", "a", "b"}, "unknown command 'compare'; try qelo-template --help"},
      {{"show"}, "usage: qelo-template show [--json] TEMPLATE"},
      {{"show", "a", "b"}, "usage: qelo-template show [--json] TEMPLATE"},
      {{"show", "--jsn", "a"}, "show: unrecognised option '--jsn'"},
      {{"match", "a"}, "usage: qelo-template match [--fmr RATE] [--top N] PROBE TEMPLATE|FOLDER"},
      {{"match", "--fmr", "0.5", "a", "b"},
       "match: the false match rate '0.5' lies outside the calibrated range, 1 in 10000 to 1 in "
       "10"},
      {{"match", "--top", "-1", "a", "b"}, "match: --top takes 0 (all) or more"},
      {{"match", "--top", "x", "a", "b"},
       "match: the argument ('x') for option '--top' is invalid"},
      {{"overlay", "--scale", "9", "t", "i", "o"}, "overlay: the scale must be 1 to 8"},
      {{"overlay", "t", "i"}, "usage: qelo-template overlay [--scale N] TEMPLATE IMAGE OUTPUT.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      parseCommandLine(c.arguments);
      ADD_FAILURE() << "no exception";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_THROW(parseCommandLine({}), UsageError);
}

}  // namespace
}  // namespace qelo_template
