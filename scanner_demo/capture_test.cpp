// SPDX-License-Identifier: MIT
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "fake_scanner_api.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct MessageCase {
  int32_t code;
  CaptureCall call;
  const char* expected;
};

const MessageCase kMessages[] = {
    {1, CaptureCall::SizeQuery, "\nOperation was canceled"},
    {1, CaptureCall::Capture, "\nOperation was canceled"},
    {2, CaptureCall::SizeQuery, "\nError: 2"},
    {2, CaptureCall::Capture, "\nTimeout expired"},
    {3, CaptureCall::SizeQuery, "\nScanning process is already running"},
    {3, CaptureCall::Capture, "\nScanning process is already running"},
    {6, CaptureCall::SizeQuery, "\nDevice error"},
    {6, CaptureCall::Capture, "\nDevice error"},
    {4, CaptureCall::Capture, "\nError: 4"},
    {-7, CaptureCall::SizeQuery, "\nError: -7"},
    {-2147483647 - 1, CaptureCall::Capture, "\nError: -2147483648"},
};

TEST(CaptureMessage, TurnsEveryResultCodeIntoItsText) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    EXPECT_EQ(captureMessage(c.code, c.call), c.expected);
  }
}

// Runs each test in a fresh working directory, where saved images land.
class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    directory_ = test_support::makeTemporaryFolder("capture-", testing::TempDir());
    fs::current_path(directory_);
    fake_.scanners = {makeScanner("A", 1), makeScanner("B", 7)};
  }
  void TearDown() override {
    EXPECT_EQ(fakeProtocolFaults(), std::vector<std::string>{});
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }

  std::string scanWithInput(const std::string& input) {
    std::istringstream in(input);
    scan(api_, 10000, fake_.scanners, in, out_);
    return out_.str();
  }

  fs::path previous_;
  fs::path directory_;
  FakeLibrary& fake_ = resetFakeLibrary();
  ScannerApi api_ = fakeScannerApi();
  std::ostringstream out_;
  const std::string prompt_ =
      "Enter the scanner number from which you want to get the fingerprint: ";
};

TEST_F(CaptureTest, TimedCaptureLearnsTheSizeThenSavesTheImage) {
  fake_.captureAnswers = {{0, 4, 2}};
  EXPECT_EQ(scanWithInput("2\n"), prompt_ +
                                      "\nPlace your finger on the selected scanner.\n"
                                      "Image saved in 0_fingerprint.jpg\n"
                                      "Image size (bytes): 8\n");
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"getFingerprint(7, null, 0x0, 300)",
                                                   "getFingerprint(7, buffer, 4x2, 10000)"}));
  EXPECT_TRUE(fs::is_regular_file("0_fingerprint.jpg"));
}

TEST_F(CaptureTest, RejectedScannerNumberCallsNothing) {
  EXPECT_EQ(scanWithInput("3\n"), prompt_ + "Invalid scanner number! Try again.\n");
  EXPECT_TRUE(fakeCalls().empty());
}

TEST_F(CaptureTest, CaptureFromAnyScannerUsesTheFirstFingerprint) {
  fake_.captureAnswers = {{0, 3, 3}};
  captureFromAnyScanner(api_, 10000, out_);
  EXPECT_EQ(out_.str(),
            "\nPlace your finger on any of the scanners.\n"
            "Image saved in 0_fingerprint.jpg\n"
            "Image size (bytes): 9\n");
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"getFirstFingerprint(null, 0x0, 300)",
                                                   "getFirstFingerprint(buffer, 3x3, 10000)"}));
}

struct OutcomeCase {
  const char* what;
  std::vector<CaptureAnswer> answers;
  const char* expected;
  size_t calls;
};

TEST_F(CaptureTest, EndsWithTheMessageOfEachOutcome) {
  const std::string place = "\nPlace your finger on the selected scanner.\n";
  const OutcomeCase kOutcomes[] = {
      {"size query timeout", {{2, 0, 0}}, "\nError: 2\n", 1},
      {"size query busy", {{3, 0, 0}}, "\nScanning process is already running\n", 1},
      {"capture timeout", {{0, 4, 2}, {2, 4, 2}}, "\nTimeout expired\n", 2},
      {"capture cancelled", {{0, 4, 2}, {1, 0, 0}}, "\nOperation was canceled\n", 2},
      {"no width", {{0, 4, 2}, {0, 0, 2}}, "\nFingerprint was not received.\n", 2},
      {"no height", {{0, 4, 2}, {0, 4, 0}}, "\nFingerprint was not received.\n", 2},
      {"size overflows",
       {{0, uint64_t{1} << 33, uint64_t{1} << 31}},
       "\nError: image too large\n",
       1},
      {"image larger than the buffer",
       {{0, 4, 2}, {0, 8, 2}},
       "\nError: image larger than its buffer\n",
       2},
      {"unsavable width",
       {{0, 70000, 1}},
       "Failed to save fingerprint image\nImage size (bytes): 70000\n",
       2},
  };
  for (const OutcomeCase& c : kOutcomes) {
    SCOPED_TRACE(c.what);
    resetFakeLibrary().captureAnswers = c.answers;
    std::ostringstream out;
    captureFromScanner(api_, {makeScanner("A", 1)}, 0, 10000, out);
    const std::string expected = c.answers[0].code != 0 ? c.expected : place + c.expected;
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(fakeCalls().size(), c.calls);
  }
  EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(CaptureTest, SizeQueryOfZeroStillCapturesIntoABuffer) {
  fake_.captureAnswers = {{0, 0, 0}, {0, 0, 0}};
  captureFromAnyScanner(api_, 10000, out_);
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"getFirstFingerprint(null, 0x0, 300)",
                                                   "getFirstFingerprint(buffer, 0x0, 10000)"}));
}

TEST(WaitForCaptureJobs, ReturnsAtOnceWithoutJobs) {
  EXPECT_TRUE(waitForCaptureJobs(std::chrono::milliseconds(0)));
}

}  // namespace
