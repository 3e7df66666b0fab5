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
  // Starts an untimed capture on its own thread and returns once the reader is armed.
  std::future<Capture> startWaitingCapture() {
    auto result = std::async(std::launch::async, [this] { return capture(0); });
    adapter_->waitForArmedCapture();
    return result;
  }
};

TEST_F(VirtualReaderThreads, CancelFromAnotherThreadEndsTheCaptureAtOnce) {
  std::future<Capture> waiting = startWaitingCapture();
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

TEST_F(VirtualReaderThreads, PresenceDuringACaptureFollowsTheFingerStatus) {
  send(virtual_reader::automaticFingerMessage(false));
  std::future<Capture> waiting = startWaitingCapture();
  bool present = true;
  EXPECT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_FALSE(present);
  send(virtual_reader::fingerMessage(true));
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
  const std::vector<uint8_t> fed = fingertip(8);
  sendFingertip(fed);
  const auto start = steady_clock::now();
  const Capture taken = capture(5000);
  EXPECT_EQ(taken.result, kKrydSuccess);
  EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
  EXPECT_EQ(check.get(), kKrydSuccess);
}

TEST_F(VirtualReaderThreads, PollingPresenceBesideCapturesNeverWedgesTheReader) {
  std::atomic<bool> polling{true};
  std::thread poller([this, &polling] {
    while (polling.load()) {
      bool present = false;
      const int32_t result = adapter_->isFingerOnScanner(nullptr, &present);
      EXPECT_EQ(result, kKrydSuccess);
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  for (uint64_t round = 0; round < 3; ++round) {
    const std::vector<uint8_t> fed = fingertip(10 + round);
    sendFingertip(fed);
    const Capture taken = capture(5000);
    EXPECT_EQ(taken.result, kKrydSuccess) << round;
  }
  polling = false;
  poller.join();
}

TEST_F(VirtualReaderThreads, DestroyingTheAdapterEndsACaptureNobodyCancelled) {
  std::future<Capture> waiting = startWaitingCapture();
  adapter_.reset();
  EXPECT_EQ(waiting.get().result, kKrydCancelled);
}

}  // namespace
}  // namespace kryd
