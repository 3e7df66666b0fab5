// SPDX-License-Identifier: MIT
// The libfprint adapter on libfprint's virtual image device, called from several threads.

#include <chrono>
#include <future>
#include <thread>

#include "virtual_reader_fixture.h"

namespace kryd {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class VirtualReaderThreads : public VirtualReaderTest {
 protected:
  // Starts a capture on its own thread and returns once the reader is armed. Untimed
  // captures are cancelled by the test; the others end well before libfprint's overheating
  // guard should a test go wrong.
  std::future<Capture> startWaitingCapture(int32_t timeoutMs = 20000) {
    auto result = std::async(std::launch::async, [this, timeoutMs] { return capture(timeoutMs); });
    adapter_->waitForArmedCapture();
    return result;
  }
};

TEST_F(VirtualReaderThreads, CancelFromAnotherThreadEndsTheCaptureAtOnce) {
  std::future<Capture> waiting = startWaitingCapture(/*timeoutMs=*/0);
  const auto start = steady_clock::now();
  adapter_->cancelScan();
  EXPECT_EQ(waiting.get().result, kKrydCancelled);
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
}

TEST_F(VirtualReaderThreads, ASecondCaptureWhileOneRunsIsRefused) {
  std::future<Capture> waiting = startWaitingCapture();
  uint64_t width = 0;
  uint64_t height = 0;
  EXPECT_EQ(adapter_->getFingerprint(reader(), nullptr, &width, &height, 300), kKrydBusy);
  EXPECT_EQ(adapter_->getFirstFingerprint(nullptr, &width, &height, 300), kKrydBusy);
  adapter_->cancelScan();
  EXPECT_EQ(waiting.get().result, kKrydCancelled);
}

TEST_F(VirtualReaderThreads, RetriesAreArmedAgainUntilAnImageComes) {
  std::future<Capture> waiting = startWaitingCapture();
  send({virtual_reader::retryMessage(1)});  // swipe too short
  adapter_->waitForArmings(2);
  send({virtual_reader::retryMessage(2)});  // centre the finger
  adapter_->waitForArmings(3);
  const std::vector<uint8_t> fed = fingertip(4);
  sendFingertip(fed);
  const Capture taken = waiting.get();
  EXPECT_EQ(taken.result, kKrydSuccess);
  EXPECT_TRUE(taken.pixels == fed);
}

TEST_F(VirtualReaderThreads, PresenceDuringACaptureFollowsTheFingerStatus) {
  std::future<Capture> waiting = startWaitingCapture();
  bool present = true;
  EXPECT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_FALSE(present);
  send({virtual_reader::automaticFingerMessage(false), virtual_reader::fingerMessage(true)});
  // The status arrives through the device; ask until it shows, for at most a few seconds.
  const auto giveUp = steady_clock::now() + milliseconds(5000);
  while (!present && steady_clock::now() < giveUp) {
    ASSERT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  }
  EXPECT_TRUE(present);
  const std::vector<uint8_t> fed = fingertip(7);
  sendFingertip(fed);
  const Capture taken = waiting.get();
  EXPECT_EQ(taken.result, kKrydSuccess);
  EXPECT_TRUE(taken.pixels == fed);
}

TEST_F(VirtualReaderThreads, ACaptureTakesTheReaderFromARunningPresenceCheck) {
  TearDown();
  options_.presenceProbe = milliseconds(3000);
  SetUp();
  auto check = std::async(std::launch::async, [this] {
    bool present = true;
    return adapter_->isFingerOnScanner(nullptr, &present);
  });
  // Let the probe arm, then capture: the probe gives way long before its 3 s.
  std::this_thread::sleep_for(milliseconds(200));
  const auto start = steady_clock::now();
  std::future<Capture> waiting = startWaitingCapture();
  EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
  EXPECT_EQ(check.get(), kKrydSuccess);
  const std::vector<uint8_t> fed = fingertip(8);
  sendFingertip(fed);
  EXPECT_EQ(waiting.get().result, kKrydSuccess);
}

TEST_F(VirtualReaderThreads, PollingPresenceBesideCapturesNeverWedgesTheReader) {
  std::atomic<bool> polling{true};
  std::thread poller([this, &polling] {
    while (polling.load()) {
      bool present = false;
      EXPECT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  for (uint64_t round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(milliseconds(400));  // a probe or two between captures
    std::future<Capture> waiting = startWaitingCapture();
    sendFingertip(fingertip(10 + round));
    EXPECT_EQ(waiting.get().result, kKrydSuccess) << round;
  }
  polling = false;
  poller.join();
}

TEST_F(VirtualReaderThreads, DestroyingTheAdapterEndsACaptureNobodyCancelled) {
  std::future<Capture> waiting = startWaitingCapture(/*timeoutMs=*/0);
  adapter_.reset();
  EXPECT_EQ(waiting.get().result, kKrydCancelled);
}

}  // namespace
}  // namespace kryd
