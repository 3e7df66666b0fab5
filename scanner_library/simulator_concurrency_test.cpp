// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "simulator.h"
#include "simulator_test_support.h"

namespace kryd {
namespace {

// Starts an untimed capture of `simulator` on its own thread and returns once it runs.
std::future<int32_t> startWaitingCapture(Simulator& simulator, std::vector<uint8_t>& image) {
  auto result = std::async(std::launch::async, [&simulator, &image] {
    uint64_t width = 8;
    uint64_t height = 8;
    return simulator.getFirstFingerprint(image.data(), &width, &height, 0);
  });
  simulator.waitForRunningCapture();
  return result;
}

TEST(CaptureThreads, CancelEndsAWaitingCaptureAtOnce) {
  auto simulator = simulatorFor("finger-delay never\nimage-size 8 8\n");
  std::vector<uint8_t> image(64);
  std::future<int32_t> capture = startWaitingCapture(*simulator, image);
  simulator->cancelScan();
  EXPECT_EQ(capture.get(), kKrydCancelled);
}

TEST(CaptureThreads, RefusesASecondCaptureAndPresenceChecksWhileOneRuns) {
  auto simulator = simulatorFor("finger-delay never\nimage-size 8 8\npresence always\n");
  std::vector<uint8_t> image(64);
  std::future<int32_t> capture = startWaitingCapture(*simulator, image);

  uint64_t width = 8;
  uint64_t height = 8;
  std::vector<uint8_t> second(64);
  EXPECT_EQ(simulator->getFingerprint(scannerRecord("Sim-A", 1), second.data(), &width, &height, 0),
            kKrydBusy);
  EXPECT_EQ(simulator->getFirstFingerprint(nullptr, &width, &height, 300), kKrydBusy);
  bool present = false;
  EXPECT_EQ(simulator->isFingerOnScanner(nullptr, &present), kKrydBusy);

  simulator->cancelScan();
  EXPECT_EQ(capture.get(), kKrydCancelled);
  EXPECT_EQ(simulator->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_TRUE(present);
}

TEST(CaptureThreads, CancelEndsScriptedWaitsWithTheScriptedResult) {
  auto simulator = simulatorFor(
      "call getFirstFingerprint 1 wait=cancel return=-5\n"
      "call getFirstFingerprint 2 wait=cancel\n"
      "call getFirstFingerprint 3 wait=600000\n");
  for (int32_t expected :
       {-5, static_cast<int32_t>(kKrydCancelled), static_cast<int32_t>(kKrydCancelled)}) {
    std::vector<uint8_t> image(64);
    std::future<int32_t> capture = startWaitingCapture(*simulator, image);
    simulator->cancelScan();
    EXPECT_EQ(capture.get(), expected);
  }
}

TEST(CaptureThreads, AScriptedCancelScanCancelsNothing) {
  auto simulator = simulatorFor("finger-delay never\ncall cancelScan 1 return=0\n");
  std::vector<uint8_t> image(64);
  auto capture = std::async(std::launch::async, [&simulator, &image] {
    uint64_t width = 8;
    uint64_t height = 8;
    return simulator->getFirstFingerprint(image.data(), &width, &height, 50);
  });
  simulator->waitForRunningCapture();
  simulator->cancelScan();
  EXPECT_EQ(capture.get(), kKrydTimeout);  // the cancel would have given 1
}

TEST(CaptureThreads, DestroyingTheSimulatorEndsACaptureNobodyCancelled) {
  auto simulator = simulatorFor("finger-delay never\nimage-size 8 8\n");
  std::vector<uint8_t> image(64);
  std::future<int32_t> capture = startWaitingCapture(*simulator, image);
  simulator.reset();
  EXPECT_EQ(capture.get(), kKrydCancelled);
}

TEST(CaptureThreads, ManyThreadsCallingEverythingAtOnce) {
  auto simulator = simulatorFor("finger-delay 0\nimage-size 24 24\npresence 1 1\n");
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::atomic<int> captured{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&simulator, &captured, thread] {
      for (int round = 0; round < kRounds; ++round) {
        uint64_t count = 0;
        EXPECT_EQ(simulator->listScanners(nullptr, &count), kKrydSuccess);
        EXPECT_EQ(simulator->listAdapters(round % 2 == 0, nullptr, &count), kKrydSuccess);
        uint64_t width = 24;
        uint64_t height = 24;
        std::vector<uint8_t> image(24 * 24);
        const int32_t result = simulator->getFirstFingerprint(image.data(), &width, &height, 0);
        EXPECT_TRUE(result == kKrydSuccess || result == kKrydBusy || result == kKrydCancelled)
            << result;
        captured += result == kKrydSuccess ? 1 : 0;
        bool present = false;
        const int32_t presence = simulator->isFingerOnScanner(nullptr, &present);
        EXPECT_TRUE(presence == kKrydSuccess || presence == kKrydBusy) << presence;
        if (thread == 0 && round % 8 == 0) {
          simulator->cancelScan();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_GT(captured.load(), 0);
}

}  // namespace
}  // namespace kryd
