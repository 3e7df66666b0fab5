// SPDX-License-Identifier: MIT
#include "simulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "simulator_setup.h"
#include "simulator_test_support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kryd {
namespace {

constexpr uint8_t kUntouched = 0xA5;

TEST(ScannerList, ReportsTheCountThenFillsTheCallersRecords) {
  auto simulator = simulatorFor("scanner 7 Alpha\nscanner -1 Beta\n");
  uint64_t count = 0;
  ASSERT_EQ(simulator->listScanners(nullptr, &count), kKrydSuccess);
  ASSERT_EQ(count, 2u);
  std::vector<KRYDScanner> records(2);
  ASSERT_EQ(simulator->listScanners(records.data(), &count), kKrydSuccess);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(records[0].name, "Alpha");
  EXPECT_EQ(records[0].id, 7);
  EXPECT_STREQ(records[1].name, "Beta");
  EXPECT_EQ(records[1].id, -1);
}

TEST(ScannerList, NeverWritesPastTheCallersArray) {
  auto simulator = simulatorFor("scanners 3\n");
  std::vector<KRYDScanner> records(3);
  std::memset(records.data(), kUntouched, records.size() * sizeof(KRYDScanner));
  uint64_t count = 1;
  ASSERT_EQ(simulator->listScanners(records.data(), &count), kKrydSuccess);
  EXPECT_EQ(count, 3u);  // the number it has, beyond what fitted
  EXPECT_STREQ(records[0].name, "Scanner 1");
  EXPECT_EQ(records[1].id, static_cast<int32_t>(0xA5A5A5A5u));
}

TEST(ScannerList, FillsAThirtyTwoByteNameWithoutNul) {
  auto simulator = simulatorFor("scanner 1 12345678901234567890123456789012\n");
  KRYDScanner record{};
  uint64_t count = 1;
  ASSERT_EQ(simulator->listScanners(&record, &count), kKrydSuccess);
  EXPECT_EQ(std::string(record.name, sizeof record.name), "12345678901234567890123456789012");
  EXPECT_EQ(record.id, 1);
}

TEST(ScannerList, ReportsAScriptedCountAndZeroesRecordsItHasNot) {
  auto simulator = simulatorFor("scanner 5 Only\ncall listScanners 2- count=4\n");
  uint64_t count = 0;
  ASSERT_EQ(simulator->listScanners(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 1u);
  std::vector<KRYDScanner> records(3);
  std::memset(records.data(), kUntouched, records.size() * sizeof(KRYDScanner));
  count = 2;
  ASSERT_EQ(simulator->listScanners(records.data(), &count), kKrydSuccess);
  EXPECT_EQ(count, 4u);
  EXPECT_STREQ(records[0].name, "Only");
  EXPECT_EQ(records[1].id, 0);
  EXPECT_EQ(records[1].name[0], '\0');
  EXPECT_EQ(records[2].id, static_cast<int32_t>(0xA5A5A5A5u));  // beyond the incoming count
}

TEST(AdapterList, ListsLoadedOrKnownNamesThatStayValid) {
  auto simulator = simulatorFor(
      "adapter loaded usb\nadapter known usb\nadapter known null\n"
      "adapter known serial link\n");
  uint64_t count = 0;
  ASSERT_EQ(simulator->listAdapters(/*allKnown=*/true, nullptr, &count), kKrydSuccess);
  ASSERT_EQ(count, 3u);
  std::vector<const char*> names(3, "untouched");
  ASSERT_EQ(simulator->listAdapters(/*allKnown=*/true, names.data(), &count), kKrydSuccess);
  EXPECT_STREQ(names[0], "usb");
  EXPECT_EQ(names[1], nullptr);
  EXPECT_STREQ(names[2], "serial link");
  std::vector<const char*> again(3);
  simulator->listAdapters(/*allKnown=*/true, again.data(), &count);
  EXPECT_EQ(again[2], names[2]);
  count = 0;
  ASSERT_EQ(simulator->listAdapters(/*allKnown=*/false, nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 1u);
}

TEST(AdapterList, HonoursScriptedCountsAndTheCallersCapacity) {
  auto simulator = simulatorFor("adapters loaded none\ncall listAdapters 2 count=3\n");
  uint64_t count = 0;
  ASSERT_EQ(simulator->listAdapters(false, nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 0u);
  std::vector<const char*> names(3, "untouched");
  count = 2;
  ASSERT_EQ(simulator->listAdapters(false, names.data(), &count), kKrydSuccess);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(names[0], nullptr);
  EXPECT_EQ(names[1], nullptr);
  EXPECT_STREQ(names[2], "untouched");
}

TEST(Lists, ReportDeviceErrorForANullCount) {
  auto simulator = simulatorFor("");
  EXPECT_EQ(simulator->listScanners(nullptr, nullptr), kKrydDeviceError);
  EXPECT_EQ(simulator->listAdapters(true, nullptr, nullptr), kKrydDeviceError);
}

TEST(Capture, ReportsTheSizeThenFillsTheBufferOnceTheFingerLands) {
  auto simulator = simulatorFor("finger-delay 0\n");
  const KRYDScanner scanner = scannerRecord("Sim-B", 2);
  uint64_t width = 0;
  uint64_t height = 0;
  ASSERT_EQ(simulator->getFingerprint(scanner, nullptr, &width, &height, 300), kKrydSuccess);
  ASSERT_EQ(width, 400u);
  ASSERT_EQ(height, 500u);
  std::vector<uint8_t> image(width * height + 1, kUntouched);
  ASSERT_EQ(simulator->getFingerprint(scanner, image.data(), &width, &height, 10000), kKrydSuccess);
  EXPECT_EQ(width, 400u);
  EXPECT_EQ(height, 500u);
  EXPECT_EQ(image.back(), kUntouched);
  EXPECT_LT(std::count(image.begin(), image.end() - 1, kUntouched), 2000);
}

TEST(Capture, CropsToTheCallersBufferSize) {
  auto simulator = simulatorFor("finger-delay 0\nimage-size 50 40\n");
  uint64_t width = 20;
  uint64_t height = 60;
  std::vector<uint8_t> image(20 * 60 + 1, kUntouched);
  ASSERT_EQ(simulator->getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
  EXPECT_EQ(width, 20u);
  EXPECT_EQ(height, 40u);
  EXPECT_EQ(std::count(image.begin() + 20 * 40, image.end(), kUntouched), 20 * 20 + 1);
}

TEST(Capture, WritesAtMostTheIncomingSizeWhateverItReports) {
  auto simulator = simulatorFor("finger-delay 0\ncall getFirstFingerprint * width=1000 height=3\n");
  uint64_t width = 10;
  uint64_t height = 10;
  std::vector<uint8_t> image(101, kUntouched);
  ASSERT_EQ(simulator->getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
  EXPECT_EQ(width, 1000u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(std::count(image.begin() + 30, image.end(), kUntouched), 71);
}

TEST(Capture, RefusesUnknownScannersAndMissingScanners) {
  struct Case {
    const char* scenario;
    KRYDScanner scanner;
  };
  const Case kCases[] = {
      {"finger-delay 0\n", scannerRecord("Sim-A", 2)},  // name of one, id of the other
      {"finger-delay 0\n", scannerRecord("Sim-C", 3)},
      {"finger-delay 0\nscanners 0\n", scannerRecord("Sim-A", 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scenario);
    auto simulator = simulatorFor(c.scenario);
    uint64_t width = 0;
    uint64_t height = 0;
    EXPECT_EQ(simulator->getFingerprint(c.scanner, nullptr, &width, &height, 300),
              kKrydDeviceError);
  }
  auto empty = simulatorFor("scanners 0\n");
  uint64_t width = 0;
  uint64_t height = 0;
  EXPECT_EQ(empty->getFirstFingerprint(nullptr, &width, &height, 300), kKrydDeviceError);
}

TEST(Capture, ExpiresAfterItsTimeoutWithoutAFinger) {
  auto simulator = simulatorFor("finger-delay never\n");
  uint64_t width = 400;
  uint64_t height = 500;
  std::vector<uint8_t> image(width * height, 0);
  EXPECT_EQ(simulator->getFirstFingerprint(image.data(), &width, &height, 20), kKrydTimeout);
  EXPECT_EQ(std::count(image.begin(), image.end(), 0), 400 * 500);
}

TEST(Capture, IsNotEndedByACancelBeforeItBegan) {
  auto simulator = simulatorFor("finger-delay 0\nimage-size 8 8\n");
  simulator->cancelScan();
  uint64_t width = 8;
  uint64_t height = 8;
  std::vector<uint8_t> image(64);
  EXPECT_EQ(simulator->getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
}

TEST(Capture, CopesWithAbsurdSizes) {
  auto simulator = simulatorFor("finger-delay 0\nimage-size 1099511627776 1099511627776\n");
  uint64_t width = 0;
  uint64_t height = 0;
  ASSERT_EQ(simulator->getFirstFingerprint(nullptr, &width, &height, 300), kKrydSuccess);
  EXPECT_EQ(width, uint64_t{1} << 40);
  uint8_t pixel = kUntouched;
  EXPECT_EQ(simulator->getFirstFingerprint(&pixel, &width, &height, 0), kKrydDeviceError);
  EXPECT_EQ(pixel, kUntouched);

  auto empty = simulatorFor("finger-delay 0\nimage-size 0 500\n");
  width = 0;
  height = 500;
  EXPECT_EQ(empty->getFirstFingerprint(&pixel, &width, &height, 0), kKrydSuccess);
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(pixel, kUntouched);
}

TEST(Capture, FollowsScriptedResults) {
  struct Case {
    const char* scenario;
    bool withBuffer;
    int32_t expectedCode;
    uint64_t expectedWidth;
    bool expectImage;
  };
  const Case kCases[] = {
      {"call getFirstFingerprint 1 return=-7\n", true, -7, 16, false},
      {"call getFirstFingerprint 1 return=0\n", true, 0, 16, true},  // no wait for the finger
      {"call getFirstFingerprint 1 return=0\n", false, 0, 16, false},
      {"call getFirstFingerprint 1 width=0 return=0\n", true, 0, 0, false},
      {"call getFirstFingerprint 1 width=3\n", false, 0, 3, false},
      {"call getFirstFingerprint 2 return=6\n", true, 2, 16, false},  // call 1 only times out
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scenario);
    auto simulator =
        simulatorFor(std::string("finger-delay never\nimage-size 16 16\n") + c.scenario);
    uint64_t width = 16;
    uint64_t height = 16;
    std::vector<uint8_t> image(256, kUntouched);
    EXPECT_EQ(
        simulator->getFirstFingerprint(c.withBuffer ? image.data() : nullptr, &width, &height, 20),
        c.expectedCode);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(std::count(image.begin(), image.end(), kUntouched) < 100, c.expectImage);
  }
}

TEST(Presence, FollowsTheCycleFromTheLoad) {
  struct Case {
    PresenceCycle cycle;
    int64_t sinceLoadMs;
    bool expected;
  };
  const Case kCases[] = {
      {{2000, 3000}, 0, true},     {{2000, 3000}, 1999, true}, {{2000, 3000}, 2000, false},
      {{2000, 3000}, 4999, false}, {{2000, 3000}, 5000, true}, {{2000, 3000}, 52500, false},
      {{1, 0}, 123456, true},      {{0, 1}, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.cycle.onMs << "/" << c.cycle.offMs << " at " << c.sinceLoadMs);
    EXPECT_EQ(fingerPresentAt(c.cycle, std::chrono::milliseconds(c.sinceLoadMs)), c.expected);
  }
}

TEST(Presence, AnswersForAnyOrAKnownScannerAndRefusesUnknownOnes) {
  auto always = simulatorFor("presence always\n");
  auto never = simulatorFor("presence never\n");
  const KRYDScanner known = scannerRecord("Sim-A", 1);
  const KRYDScanner unknown = scannerRecord("Sim-A", 9);
  bool present = false;
  EXPECT_EQ(always->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_TRUE(present);
  EXPECT_EQ(always->isFingerOnScanner(&known, &present), kKrydSuccess);
  EXPECT_TRUE(present);
  EXPECT_EQ(never->isFingerOnScanner(&known, &present), kKrydSuccess);
  EXPECT_FALSE(present);
  EXPECT_EQ(always->isFingerOnScanner(&unknown, &present), kKrydDeviceError);
  EXPECT_EQ(always->isFingerOnScanner(nullptr, nullptr), kKrydDeviceError);
}

TEST(Presence, FollowsScriptedAnswersAndResults) {
  auto simulator = simulatorFor(
      "presence never\ncall isFingerOnScanner 1 finger=yes\n"
      "call isFingerOnScanner 2 return=3\n");
  bool present = false;
  EXPECT_EQ(simulator->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_TRUE(present);
  present = false;
  EXPECT_EQ(simulator->isFingerOnScanner(nullptr, &present), kKrydBusy);
  EXPECT_FALSE(present);
  EXPECT_EQ(simulator->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_FALSE(present);
}

TEST(ScriptedWait, GoesOnWithTheNormalWorkWhenNotCancelled) {
  auto simulator = simulatorFor(
      "finger-delay 0\nimage-size 8 8\n"
      "call listScanners 1 wait=10\ncall getFirstFingerprint 1 wait=10\n");
  uint64_t count = 0;
  EXPECT_EQ(simulator->listScanners(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 2u);
  uint64_t width = 8;
  uint64_t height = 8;
  std::vector<uint8_t> image(64);
  EXPECT_EQ(simulator->getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
}

class ImageDirectory : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("kryd-images-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void writePng(const std::string& name, int width, int height, int channels,
                const std::vector<uint8_t>& pixels) {
    ASSERT_NE(stbi_write_png((directory_ / name).string().c_str(), width, height, channels,
                             pixels.data(), width * channels),
              0);
  }

  std::filesystem::path directory_;
};

TEST_F(ImageDirectory, ServesTheImagesInNameOrderReducedToTheirFirstChannel) {
  writePng("b.png", 2, 1, 3, {10, 20, 30, 40, 50, 60});
  writePng("a.png", 1, 2, 1, {7, 8});
  std::ofstream(directory_ / "c.txt") << "not an image";
  Scenario scenario;
  scenario.fingerDelayMs = 0;
  Simulator simulator(std::move(scenario), ImageFolder::open(directory_.string()), Clock::now());
  struct Expected {
    uint64_t width;
    uint64_t height;
    std::vector<uint8_t> pixels;
  };
  const Expected kExpected[] = {{1, 2, {7, 8}}, {2, 1, {10, 40}}, {1, 2, {7, 8}}};
  for (const Expected& expected : kExpected) {
    uint64_t width = 0;
    uint64_t height = 0;
    ASSERT_EQ(simulator.getFirstFingerprint(nullptr, &width, &height, 300), kKrydSuccess);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    std::vector<uint8_t> image(width * height);
    ASSERT_EQ(simulator.getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
    EXPECT_EQ(image, expected.pixels);
  }
}

TEST(SimulatorSetup, ReportsABadScenarioInOneLine) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("kryd-scenario-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << "scanners 1\n\nimage-dir no-such-directory\n";
  std::ostringstream errors;
  EXPECT_EQ(createSimulator(path.string().c_str(), errors, Clock::now()), nullptr);
  EXPECT_EQ(errors.str(), "kryd: " + path.string() + ":3: cannot read image directory '" +
                              (path.parent_path() / "no-such-directory").string() + "'\n");
  std::filesystem::remove(path);

  std::ostringstream noErrors;
  EXPECT_NE(createSimulator(nullptr, noErrors, Clock::now()), nullptr);
  EXPECT_EQ(noErrors.str(), "");
}

}  // namespace
}  // namespace kryd
