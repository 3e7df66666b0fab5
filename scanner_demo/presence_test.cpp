// SPDX-License-Identifier: MIT
#include "presence.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <thread>

#include "fake_scanner_api.h"
#include "gated_input.h"

namespace {

TEST(PresenceMessage, TurnsEveryErrorCodeIntoItsText) {
  const std::pair<int32_t, const char*> kMessages[] = {
      {1, "\nError: 1"},     {2, "\nError: 2"},   {3, "\nScanning process is already running"},
      {6, "\nDevice error"}, {-9, "\nError: -9"},
  };
  for (const auto& [code, expected] : kMessages) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    EXPECT_EQ(presenceMessage(code), expected);
  }
}

class PresenceTest : public testing::Test {
 protected:
  void SetUp() override { fake_.scanners = scanners_; }
  void TearDown() override { EXPECT_EQ(fakeProtocolFaults(), std::vector<std::string>{}); }

  const std::vector<KRYDScanner> scanners_ = {makeScanner("A", 1), makeScanner("B", 7)};
  FakeLibrary& fake_ = resetFakeLibrary();
  ScannerApi api_ = fakeScannerApi();
  std::ostringstream out_;
  const std::string list_ = "  1. A          - ID: 1\n  2. B          - ID: 7\n";
  const std::string prompt_ = "Enter the scanner number which you want to check: ";
};

TEST_F(PresenceTest, ChosenScannerIsAskedAbout) {
  fake_.presenceAnswers = {{0, true}};
  std::istringstream in(" 2\n");
  checkChosenScanner(api_, in, out_);
  EXPECT_EQ(out_.str(), list_ + prompt_ + "\nYES\n");
  EXPECT_EQ(fakeCalls().back(), "isFingerOnScanner(7)");
}

TEST_F(PresenceTest, RejectedScannerNumberAnswersNoWithoutACheck) {
  for (const char* line : {"0\n", "3\n", "abc\n", ""}) {
    SCOPED_TRACE(testing::Message() << "line '" << line << "'");
    resetFakeLibrary().scanners = scanners_;
    std::istringstream in(line);
    std::ostringstream out;
    checkChosenScanner(api_, in, out);
    EXPECT_EQ(out.str(), list_ + prompt_ + "Invalid scanner number! Try again.\n\nNO\n");
    EXPECT_EQ(fakeCalls().size(), 2u);  // the two list calls only
  }
}

TEST_F(PresenceTest, AnyScannerIsAskedWithoutPromptOrList) {
  fake_.presenceAnswers = {{0, false}};
  checkAnyScanner(api_, out_);
  EXPECT_EQ(out_.str(), "\nNO\n");
  EXPECT_EQ(fakeCalls().back(), "isFingerOnScanner(any)");
}

TEST_F(PresenceTest, LibraryErrorPrintsItsMessageThenNo) {
  const std::pair<int32_t, const char*> kErrors[] = {
      {3, "\nScanning process is already running\n\nNO\n"},
      {6, "\nDevice error\n\nNO\n"},
      {1, "\nError: 1\n\nNO\n"},
  };
  for (const auto& [code, expected] : kErrors) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    // A finger reported together with an error does not count.
    resetFakeLibrary().scanners = scanners_;
    fake_.presenceAnswers = {{code, true}};
    std::ostringstream out;
    checkAnyScanner(api_, out);
    EXPECT_EQ(out.str(), expected);
  }
}

TEST_F(PresenceTest, NoScannersMeansNoCheck) {
  fake_.scanners.clear();
  checkAnyScanner(api_, out_);
  std::istringstream in("1\n");
  checkChosenScanner(api_, in, out_);
  EXPECT_EQ(out_.str(), "No scanners detected!\nNo scanners detected!\n");
  EXPECT_EQ(in.tellg(), 0);
}

// Stops the interactive check after exactly `passes` passes: the pause of the last
// pass lets the key through and holds the worker until the flag has been cleared.
struct StopAfter {
  int passes;
  GatedInput* input;
  int done = 0;
  void operator()(const std::atomic<bool>& keepChecking) {
    if (++done < passes) return;
    input->open();
    while (keepChecking.load()) std::this_thread::yield();
  }
};

std::string runInteractiveCheck(const ScannerApi& api, int passes) {
  GatedInput gate("", "\n");
  std::istream in(&gate);
  std::ostringstream out;
  StopAfter stop{passes, &gate};
  checkInteractively(api, in, out, std::ref(stop));
  return out.str();
}

class InteractiveCheckTest : public PresenceTest {};

TEST_F(InteractiveCheckTest, BreaksTheLineAfterFiftyMarks) {
  fake_.presenceAnswers = {{0, true}, {0, false}};
  EXPECT_EQ(runInteractiveCheck(api_, 50), "o" + std::string(49, '-') + "\n");
  EXPECT_EQ(fakeCalls().size(), 2u + 50u);
}

TEST_F(InteractiveCheckTest, LeavesTheLastLineOpen) {
  fake_.presenceAnswers = {{0, false}};
  EXPECT_EQ(runInteractiveCheck(api_, 60), std::string(50, '-') + "\n" + std::string(10, '-'));
}

TEST_F(InteractiveCheckTest, PrintsEachErrorBeforeItsMark) {
  fake_.presenceAnswers = {{0, true}, {6, true}, {0, true}};
  EXPECT_EQ(runInteractiveCheck(api_, 3), "o\nDevice error\n-o");
}

TEST_F(InteractiveCheckTest, StopsAtOnceAtTheEndOfInput) {
  // No pause holds the worker: it may or may not finish a pass before the flag drops.
  std::istringstream in("");
  checkInteractively(api_, in, out_, [](const std::atomic<bool>&) {});
  EXPECT_EQ(out_.str().find_first_not_of("-\n"), std::string::npos);
}

}  // namespace
