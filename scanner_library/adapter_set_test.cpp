// SPDX-License-Identifier: MIT
// Two simulators behind one adapter set stand in for several adapters.

#include "adapter_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "simulator_test_support.h"

namespace kryd {
namespace {

std::unique_ptr<AdapterSet> setOf(const std::string& first, const std::string& second) {
  std::vector<std::unique_ptr<ScannerBackend>> members;
  members.push_back(simulatorFor(first));
  members.push_back(simulatorFor(second));
  return std::make_unique<AdapterSet>(std::move(members), std::vector<std::string>{"one", "two"},
                                      std::vector<std::string>{"one", "two"});
}

TEST(AdapterSet, ListsTheScannersOfEveryMemberInTurn) {
  auto set = setOf("scanner 1 A\n", "scanner 3 C\nscanner 4 D\n");
  uint64_t count = 0;
  ASSERT_EQ(set->listScanners(nullptr, &count), kKrydSuccess);
  ASSERT_EQ(count, 3u);
  KRYDScanner records[4] = {};
  count = 4;
  ASSERT_EQ(set->listScanners(records, &count), kKrydSuccess);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(records[0].name, "A");
  EXPECT_STREQ(records[2].name, "D");
  EXPECT_EQ(records[3].id, 0);
}

TEST(AdapterSet, SendsACallAboutAScannerToTheMemberListingIt) {
  auto set = setOf("scanner 1 A\nimage-size 10 10\n", "scanner 3 C\nimage-size 20 30\n");
  uint64_t width = 0;
  uint64_t height = 0;
  ASSERT_EQ(set->getFingerprint(scannerRecord("C", 3), nullptr, &width, &height, 300),
            kKrydSuccess);
  EXPECT_EQ(width, 20u);
  EXPECT_EQ(height, 30u);
  EXPECT_EQ(set->getFingerprint(scannerRecord("C", 1), nullptr, &width, &height, 300),
            kKrydDeviceError);
}

TEST(AdapterSet, NamesItsOwnAdaptersAndWhatTheMembersAdd) {
  auto set = setOf("adapter known extra\n", "scanner 3 C\n");
  uint64_t count = 0;
  ASSERT_EQ(set->listAdapters(/*allKnown=*/true, nullptr, &count), kKrydSuccess);
  std::vector<const char*> names(count);
  ASSERT_EQ(set->listAdapters(/*allKnown=*/true, names.data(), &count), kKrydSuccess);
  std::vector<std::string> listed(names.begin(), names.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"one", "two", "extra", "simulated-scanner",
                                              "optical-usb-v2", "capacitive-strip", "thermal-swipe",
                                              "multispectral-pro", "ultrasonic-pad"}));
}

TEST(AdapterSet, TheFirstImageOfAnyMemberWinsAndTheOthersAreCancelled) {
  auto set = setOf("scanner 1 A\nimage-size 8 8\nfinger-delay never\n",
                   "scanner 3 C\nimage-size 8 8\nfinger-delay 50\n");
  uint64_t width = 8;
  uint64_t height = 8;
  std::vector<uint8_t> image(64);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(set->getFirstFingerprint(image.data(), &width, &height, 0), kKrydSuccess);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(width, 8u);
}

TEST(AdapterSet, OneCaptureAtATimeOverAllMembers) {
  auto set = setOf("scanner 1 A\nimage-size 8 8\nfinger-delay never\n",
                   "scanner 3 C\nimage-size 8 8\nfinger-delay never\n");
  auto startCapture = [&set] {
    return std::async(std::launch::async, [&set] {
      uint64_t width = 8;
      uint64_t height = 8;
      std::vector<uint8_t> image(64);
      return set->getFingerprint(scannerRecord("A", 1), image.data(), &width, &height, 0);
    });
  };
  auto waiting = startCapture();
  // The busy answer comes once the first capture has begun; try until it does.
  // A capture that begins while one of these queries runs is itself refused as
  // busy: begin it again. A loaded machine may take long to start the thread.
  int32_t second = kKrydSuccess;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (second != kKrydBusy && std::chrono::steady_clock::now() < deadline) {
    if (waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      ASSERT_EQ(waiting.get(), kKrydBusy);
      waiting = startCapture();
    }
    uint64_t width = 0;
    uint64_t height = 0;
    second = set->getFingerprint(scannerRecord("C", 3), nullptr, &width, &height, 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(second, kKrydBusy);
  set->cancelScan();
  EXPECT_EQ(waiting.get(), kKrydCancelled);
}

}  // namespace
}  // namespace kryd
