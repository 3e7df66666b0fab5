// SPDX-License-Identifier: MIT
#include "menu.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <istream>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture.h"
#include "fake_scanner_api.h"
#include "gated_input.h"

namespace {

const std::string kMenu =
    "\n=== Menu ===\n"
    "1. Get scanner list\n"
    "2. Scan from specific scanner with 10 sec timeout\n"
    "3. Scan from any scanner with 10 sec timeout\n"
    "4. Scan from specific scanner without timeout, in a separate thread\n"
    "5. Scan from any scanner without timeout, in a separate thread\n"
    "6. Cancel scanning\n"
    "7. Get loaded adapter list\n"
    "8. Get full adapter list\n"
    "9. Check that finger is on the specific scanner\n"
    "10. Check that finger is on any scanner\n"
    "11. Interactive check that finger is on any scanner (press ENTER to stop)\n"
    "0. Exit\n"
    "Select an option: ";
const std::string kExit = kMenu + "\n=== Exit from program ===\nDone!\n";
const std::string kInvalid = "Invalid choice. Try again.\n";

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_.scanners = {makeScanner("A", 1), makeScanner("B", 7)};
    fake_.adapters = {"Sim"};
    pauses_.afterUntimedCapture = [this] { ++untimedPauses_; };
    pauses_.betweenPresencePasses = [](const std::atomic<bool>&) {};
  }
  void TearDown() override { EXPECT_EQ(fakeProtocolFaults(), std::vector<std::string>{}); }

  std::string run(const std::string& input) {
    std::istringstream in(input);
    EXPECT_TRUE(runMenu(api_, in, out_, pauses_));
    return out_.str();
  }

  FakeLibrary& fake_ = resetFakeLibrary();
  ScannerApi api_ = fakeScannerApi();
  std::ostringstream out_;
  MenuPauses pauses_;
  int untimedPauses_ = 0;
};

TEST_F(MenuTest, ExitCancelsAndEndsAfterDone) {
  EXPECT_EQ(run("0\n1\n"), kExit);
  EXPECT_EQ(fakeCalls(), std::vector<std::string>{"cancelScan()"});
}

TEST_F(MenuTest, EndOfInputEndsAsTheExitDoes) {
  EXPECT_EQ(run(""), kExit);
  EXPECT_EQ(fakeCalls(), std::vector<std::string>{"cancelScan()"});
}

TEST_F(MenuTest, LinesBeginningWithZeroExit) {
  for (const char* line : {"0x10\n", "0 please\n", " 0", "-0\n"}) {
    SCOPED_TRACE(testing::Message() << "line '" << line << "'");
    std::istringstream in(line);
    std::ostringstream out;
    runMenu(api_, in, out, pauses_);
    EXPECT_EQ(out.str(), kExit);
  }
}

TEST_F(MenuTest, RejectsLinesThatAreNoItemWithoutDone) {
  EXPECT_EQ(run("\nabc\n12\n-1\n12345678901\n"), kMenu + kInvalid + kMenu + kInvalid + kMenu +
                                                     kInvalid + kMenu + kInvalid + kMenu +
                                                     kInvalid + kExit);
}

TEST_F(MenuTest, TakesTheNumberAtTheStartOfTheLine) {
  const std::string item7 = kMenu + "\n=== Get loaded adapter list ===\n  1. Sim       \nDone!\n";
  EXPECT_EQ(run(" 7\n+7\n7 please\n"), item7 + item7 + item7 + kExit);
}

TEST_F(MenuTest, ListsScannersAndAdapters) {
  EXPECT_EQ(run("1\n8\n"), kMenu +
                               "\n=== Get scanner list ===\n"
                               "  1. A          - ID: 1\n"
                               "  2. B          - ID: 7\n"
                               "Done!\n" +
                               kMenu +
                               "\n=== Get full adapter list ===\n"
                               "  1. Sim       \n"
                               "Done!\n" +
                               kExit);
  EXPECT_EQ(fakeCalls()[2], "listAdapters(all, null, 0)");
}

TEST_F(MenuTest, ItemsNeedingScannersStopAtAnEmptyList) {
  fake_.scanners.clear();
  const std::string headings[] = {
      "\n=== Scan from specific scanner with 10 sec timeout ===\n",
      "\n=== Scan from any scanner with 10 sec timeout ===\n",
      "\n=== Scan from specific scanner without timeout, in a separate thread ===\n",
      "\n=== Scan from any scanner without timeout, in a separate thread ===\n",
      "\n=== Check that finger is on the specific scanner ===\n",
      "\n=== Check that finger is on any scanner ===\n",
      "\n=== Interactive check that finger is on any scanner (press ENTER to stop) ===\n",
  };
  std::string expected;
  for (const std::string& heading : headings) {
    expected += kMenu + heading + "No scanners detected!\nDone!\n";
  }
  // No item reads a line of its own: each of these lines is a menu choice.
  EXPECT_EQ(run("2\n3\n4\n5\n9\n10\n11\n"), expected + kExit);
  EXPECT_EQ(untimedPauses_, 0);
}

TEST_F(MenuTest, TimedScanFromAnyScannerPrintsNoList) {
  // The fake reports no image, so nothing is saved.
  EXPECT_EQ(run("3\n"), kMenu +
                            "\n=== Scan from any scanner with 10 sec timeout ===\n"
                            "\nPlace your finger on any of the scanners.\n"
                            "\nFingerprint was not received.\n"
                            "Done!\n" +
                            kExit);
  EXPECT_EQ(fakeCalls()[2], "getFirstFingerprint(null, 0x0, 300)");
  EXPECT_EQ(fakeCalls()[3], "getFirstFingerprint(buffer, 0x0, 10000)");
}

TEST_F(MenuTest, UntimedScanPausesAlsoAfterARejectedNumber) {
  EXPECT_EQ(run("4\n9\n"), kMenu +
                               "\n=== Scan from specific scanner without timeout, in a "
                               "separate thread ===\n"
                               "  1. A          - ID: 1\n"
                               "  2. B          - ID: 7\n"
                               "Enter the scanner number from which you want to get the "
                               "fingerprint: Invalid scanner number! Try again.\n"
                               "Done!\n" +
                               kExit);
  EXPECT_EQ(untimedPauses_, 1);
}

TEST_F(MenuTest, CancelCallsTheLibraryWithNothingRunning) {
  EXPECT_EQ(run("6\n"), kMenu + "\n=== Cancel scanning ===\nDone!\n" + kExit);
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"cancelScan()", "cancelScan()"}));
}

TEST_F(MenuTest, PresenceChecksAnswerAfterTheirHeading) {
  fake_.presenceAnswers = {{0, true}, {3, false}};
  EXPECT_EQ(run("9\n2\n10\n"),
            kMenu + "\n=== Check that finger is on the specific scanner ===\n" +
                "  1. A          - ID: 1\n  2. B          - ID: 7\n" +
                "Enter the scanner number which you want to check: \nYES\nDone!\n" + kMenu +
                "\n=== Check that finger is on any scanner ===\n" +
                "\nScanning process is already running\n\nNO\nDone!\n" + kExit);
}

TEST(InteractiveMenuTest, KeyBeforeEnterLeavesTheRestOfTheLineForTheMenu) {
  resetFakeLibrary().scanners = {makeScanner("A", 1)};
  GatedInput gate("11\n", "x\n");
  std::istream in(&gate);
  std::ostringstream out;
  MenuPauses pauses;
  pauses.afterUntimedCapture = [] {};
  pauses.betweenPresencePasses = [&gate](const std::atomic<bool>& keepChecking) {
    gate.open();
    while (keepChecking.load()) std::this_thread::yield();
  };
  EXPECT_TRUE(runMenu(fakeScannerApi(), in, out, pauses));
  EXPECT_EQ(out.str(), kMenu +
                           "\n=== Interactive check that finger is on any scanner (press ENTER "
                           "to stop) ===\n-Done!\n" +
                           kMenu + kInvalid + kExit);
}

}  // namespace

namespace {

// A capture that ignores the cancel keeps the library busy past the exit's wait.
TEST(InteractiveMenuTest, ExitReportsACaptureThatDoesNotLeaveTheLibrary) {
  std::mutex mutex;
  std::condition_variable changed;
  bool captureStarted = false;
  bool released = false;
  FakeLibrary& fake = resetFakeLibrary();
  fake.scanners = {makeScanner("A", 1)};
  fake.captureAnswers = {{0, 0, 0}};
  fake.beforeCapture = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    captureStarted = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  };
  MenuPauses pauses;
  pauses.afterUntimedCapture = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return captureStarted; });
  };
  pauses.betweenPresencePasses = [](const std::atomic<bool>&) {};
  pauses.captureJobExitWait = std::chrono::milliseconds(0);
  std::istringstream in("5\n0\n");
  std::ostringstream out;

  EXPECT_FALSE(runMenu(fakeScannerApi(), in, out, pauses));
  EXPECT_EQ(out.str().substr(out.str().size() - 6), "Done!\n");

  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(waitForCaptureJobs(std::chrono::minutes(1)));
  resetFakeLibrary();
}

}  // namespace
