// SPDX-License-Identifier: MIT
#include "scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace kryd {
namespace {

Scenario parse(const std::string& text, const std::string& baseDirectory = "") {
  std::istringstream in(text);
  return parseScenario(in, "scenario.txt", baseDirectory);
}

std::string errorOf(const std::string& text) {
  try {
    parse(text);
  } catch (const ScenarioError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ScenarioParser, RejectsBadLinesNamingFileLineAndFault) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case kCases[] = {
      {"# comment\n\nscaner 1 A\n", "scenario.txt:3: unknown keyword 'scaner'"},
      {"scanner\n", "scenario.txt:1: expected 'scanner <id> <name>'"},
      {"scanner x1 A\n", "scenario.txt:1: bad number 'x1'"},
      {"scanner 2147483648 A\n", "scenario.txt:1: bad number '2147483648'"},
      {"scanner 1 123456789012345678901234567890123\n",
       "scenario.txt:1: scanner name longer than 32 bytes"},
      {"scanners -1\n", "scenario.txt:1: bad number '-1'"},
      {"scanners 2 3\n", "scenario.txt:1: unexpected '3'"},
      {"scanners 1000001\n", "scenario.txt:1: too many scanners (at most 1000000)"},
      {"adapter\n", "scenario.txt:1: expected 'adapter loaded|known <name>'"},
      {"adapter all A\n", "scenario.txt:1: expected 'loaded' or 'known' instead of 'all'"},
      {"adapters known some\n", "scenario.txt:1: expected 'none' instead of 'some'"},
      {"image-size 400\n", "scenario.txt:1: expected 'image-size <width> <height>'"},
      {"image-size 400 18446744073709551616\n",
       "scenario.txt:1: bad number '18446744073709551616'"},
      {"image-dir\n", "scenario.txt:1: expected 'image-dir <directory>'"},
      {"finger-delay soon\n", "scenario.txt:1: bad number 'soon'"},
      {"presence 0 0\n", "scenario.txt:1: presence cycle of zero length"},
      {"presence 100\n", "scenario.txt:1: expected 'presence <on-ms> <off-ms>|always|never'"},
      {"call scan 1 return=2\n", "scenario.txt:1: unknown function 'scan'"},
      {"call cancelScan 0 return=2\n", "scenario.txt:1: bad call range '0'"},
      {"call cancelScan 3-2 return=2\n", "scenario.txt:1: bad call range '3-2'"},
      {"call cancelScan x- return=2\n", "scenario.txt:1: bad call range 'x-'"},
      {"call cancelScan 1\n", "scenario.txt:1: expected 'call <function> <calls> <effect> ...'"},
      {"call cancelScan 1 sleep=2\n", "scenario.txt:1: unknown effect 'sleep=2'"},
      {"call cancelScan 1 return\n", "scenario.txt:1: unknown effect 'return'"},
      {"call cancelScan 1 return=-2147483649\n", "scenario.txt:1: bad number '-2147483649'"},
      {"call cancelScan 1 wait=later\n", "scenario.txt:1: bad number 'later'"},
      {"call getFingerprint 1 count=2\n",
       "scenario.txt:1: effect 'count' does not apply to getFingerprint"},
      {"call listScanners 1 width=2\n",
       "scenario.txt:1: effect 'width' does not apply to listScanners"},
      {"call getFingerprint 1 finger=yes\n",
       "scenario.txt:1: effect 'finger' does not apply to getFingerprint"},
      {"call isFingerOnScanner 1 finger=maybe\n", "scenario.txt:1: bad value 'maybe' for finger"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorOf(c.text), c.expected);
  }
}

TEST(ScenarioParser, KeepsDefaultsWithoutLines) {
  const Scenario scenario = parse("# nothing but a comment\n\n   \n");
  ASSERT_EQ(scenario.scanners.size(), 2u);
  EXPECT_NE(scenario.scanners[0].name, scenario.scanners[1].name);
  EXPECT_NE(scenario.scanners[0].id, scenario.scanners[1].id);
  EXPECT_EQ(scenario.loadedAdapters.size(), 1u);
  EXPECT_GT(scenario.knownAdapters.size(), scenario.loadedAdapters.size());
  EXPECT_EQ(scenario.imageWidth, 400u);
  EXPECT_EQ(scenario.imageHeight, 500u);
  EXPECT_EQ(scenario.fingerDelayMs, 2000u);
  EXPECT_FALSE(scenario.imageDirectory);
}

TEST(ScenarioParser, ScannerLinesReplaceTheDefaultsAndKeepNamesWhole) {
  const std::string name32 = "12345678901234567890123456789012";
  const Scenario scenario = parse(
      "scanner -7 Left  hand #2\r\n"
      "scanner 2147483647 " +
      name32 +
      "\n"
      "scanner 3\n"
      "scanners 2\n");
  ASSERT_EQ(scenario.scanners.size(), 5u);
  EXPECT_EQ(scenario.scanners[0].id, -7);
  EXPECT_EQ(scenario.scanners[0].name, "Left  hand #2");
  EXPECT_EQ(scenario.scanners[1].id, 2147483647);
  EXPECT_EQ(scenario.scanners[1].name, name32);
  EXPECT_EQ(scenario.scanners[2].name, "");
  EXPECT_EQ(scenario.scanners[3].name, "Scanner 1");
  EXPECT_EQ(scenario.scanners[4].id, 2);
  EXPECT_EQ(scenario.scanners[4].name, "Scanner 2");
}

TEST(ScenarioParser, ScannersZeroLeavesNoScanners) {
  EXPECT_TRUE(parse("scanners 0\n").scanners.empty());
}

TEST(ScenarioParser, AdapterLinesReplaceOnlyTheirOwnList) {
  const Scenario scenario = parse(
      "adapter loaded first one\nadapter loaded null\n"
      "adapters known none\n");
  ASSERT_EQ(scenario.loadedAdapters.size(), 2u);
  EXPECT_EQ(scenario.loadedAdapters[0], std::string("first one"));
  EXPECT_FALSE(scenario.loadedAdapters[1]);
  EXPECT_TRUE(scenario.knownAdapters.empty());
  EXPECT_EQ(parse("adapter known x\n").loadedAdapters.size(), 1u);
}

TEST(ScenarioParser, ReadsSizesDelaysAndPresence) {
  const Scenario scenario = parse(
      "image-size 0 1099511627776\nfinger-delay never\n"
      "presence 100 250\n");
  EXPECT_EQ(scenario.imageWidth, 0u);
  EXPECT_EQ(scenario.imageHeight, uint64_t{1} << 40);
  EXPECT_FALSE(scenario.fingerDelayMs);
  EXPECT_EQ(scenario.presence.onMs, 100u);
  EXPECT_EQ(scenario.presence.offMs, 250u);
  EXPECT_EQ(parse("finger-delay 0\n").fingerDelayMs, 0u);
  EXPECT_EQ(parse("presence always\n").presence.offMs, 0u);
  EXPECT_EQ(parse("presence never\n").presence.onMs, 0u);
}

TEST(ScenarioParser, TakesRelativeImageDirectoriesFromTheScenarioFolder) {
  EXPECT_EQ(parse("image-dir my images\n", "cases").imageDirectory,
            (std::filesystem::path("cases") / "my images").string());
  EXPECT_EQ(parse("image-dir /srv/images\n", "cases").imageDirectory, "/srv/images");
  EXPECT_EQ(parse("\nimage-dir x\n", "").imageDirectoryLine, 2);
}

TEST(ScenarioParser, ReadsCallLinesWithAllEffects) {
  const Scenario scenario = parse(
      "call getFingerprint 2-4 wait=cancel wait=50 width=7 height=9 return=-3\n"
      "call listAdapters * count=5\ncall isFingerOnScanner 3- finger=no\n");
  const auto capture = scenario.callScript.effectsFor(Function::GetFingerprint, 4);
  ASSERT_TRUE(capture);
  EXPECT_TRUE(capture->waitForCancel);
  EXPECT_EQ(capture->waitMs, 50u);
  EXPECT_EQ(capture->width, 7u);
  EXPECT_EQ(capture->height, 9u);
  EXPECT_EQ(capture->returnCode, -3);
  EXPECT_FALSE(scenario.callScript.effectsFor(Function::GetFingerprint, 5));
  EXPECT_EQ(scenario.callScript.effectsFor(Function::ListAdapters, 99)->count, 5u);
  EXPECT_EQ(scenario.callScript.effectsFor(Function::IsFingerOnScanner, 3)->finger, false);
}

TEST(ScenarioFile, ReportsAnUnreadableFile) {
  try {
    readScenarioFile("no/such/scenario.txt");
    FAIL() << "no error";
  } catch (const ScenarioError& error) {
    EXPECT_STREQ(error.what(), "no/such/scenario.txt: cannot open the scenario file");
  }
}

}  // namespace
}  // namespace kryd
