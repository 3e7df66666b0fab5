// SPDX-License-Identifier: MIT
// The libfprint adapter on libfprint's virtual image device, one call at a time.

#include <chrono>
#include <string>
#include <thread>

#include "virtual_reader_fixture.h"

namespace kryd {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::vector<std::string> adapterNames(LibfprintAdapter& adapter, bool allKnown) {
  uint64_t count = 0;
  EXPECT_EQ(adapter.listAdapters(allKnown, nullptr, &count), kKrydSuccess);
  std::vector<const char*> names(count);
  EXPECT_EQ(adapter.listAdapters(allKnown, names.data(), &count), kKrydSuccess);
  return {names.begin(), names.end()};
}

TEST_F(VirtualReaderTest, ListsTheReaderUnderItsCutNameAndOurId) {
  uint64_t count = 0;
  ASSERT_EQ(adapter_->listScanners(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 1u);
  const KRYDScanner record = reader();
  EXPECT_STREQ(record.name, "Virtual image device for deb...");
  EXPECT_EQ(record.id, 1);
  EXPECT_EQ(adapterNames(*adapter_, false), std::vector<std::string>{"libfprint"});
  EXPECT_EQ(adapterNames(*adapter_, true),
            (std::vector<std::string>{"libfprint", "libfprint:virtual_image"}));
}

TEST_F(VirtualReaderTest, SizeQueryReportsAnUpperBoundAtOnce) {
  uint64_t width = 0;
  uint64_t height = 0;
  const auto start = steady_clock::now();
  EXPECT_EQ(adapter_->getFingerprint(reader(), nullptr, &width, &height, 300), kKrydSuccess);
  EXPECT_EQ(adapter_->getFirstFingerprint(nullptr, &width, &height, 300), kKrydSuccess);
  EXPECT_LT(steady_clock::now() - start, milliseconds(300));
  // The virtual device is a swipe sensor, whose images vary in height.
  EXPECT_EQ(width, 1024u);
  EXPECT_EQ(height, 2048u);
}

TEST_F(VirtualReaderTest, CaptureDeliversTheFedBytesAndTheirTrueSize) {
  const std::vector<uint8_t> fed = fingertip(1);
  sendFingertip(fed);
  uint64_t width = 1024;
  uint64_t height = 2048;
  std::vector<uint8_t> buffer(width * height);
  ASSERT_EQ(adapter_->getFingerprint(reader(), buffer.data(), &width, &height, 5000), kKrydSuccess);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  buffer.resize(width * height);
  EXPECT_TRUE(buffer == fed);
}

TEST_F(VirtualReaderTest, AnImageLargerThanTheBufferKeepsItsTopLeftPart) {
  const std::vector<uint8_t> fed = fingertip(2);
  sendFingertip(fed);
  uint64_t width = 100;
  uint64_t height = 120;
  std::vector<uint8_t> buffer(width * height);
  ASSERT_EQ(adapter_->getFirstFingerprint(buffer.data(), &width, &height, 5000), kKrydSuccess);
  ASSERT_EQ(width, 100u);
  ASSERT_EQ(height, 120u);
  for (uint64_t row : {uint64_t{0}, uint64_t{119}}) {
    EXPECT_EQ(0, std::memcmp(buffer.data() + row * 100, fed.data() + row * kWidth, 100)) << row;
  }
}

TEST_F(VirtualReaderTest, NoFingerUntilTheTimeoutGivesTwo) {
  const auto start = steady_clock::now();
  EXPECT_EQ(capture(400).result, kKrydTimeout);
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(400));
  // Afterwards the reader is free again.
  sendFingertip(fingertip(3));
  EXPECT_EQ(capture(5000).result, kKrydSuccess);
}

TEST_F(VirtualReaderTest, ADeviceErrorGivesSixAndTheNextCaptureWorks) {
  send({virtual_reader::errorMessage(5)});  // a protocol error
  EXPECT_EQ(capture(5000).result, kKrydDeviceError);
  sendFingertip(fingertip(5));
  EXPECT_EQ(capture(5000).result, kKrydSuccess);
}

TEST_F(VirtualReaderTest, ARemovedReaderGivesSixAndIsNoLongerListed) {
  const KRYDScanner before = reader();
  send({virtual_reader::removalMessage()});
  EXPECT_EQ(capture(5000).result, kKrydDeviceError);
  uint64_t count = 5;
  EXPECT_EQ(adapter_->listScanners(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 0u);
  uint64_t width = 0;
  uint64_t height = 0;
  EXPECT_EQ(adapter_->getFingerprint(before, nullptr, &width, &height, 300), kKrydDeviceError);
  bool present = true;
  EXPECT_EQ(adapter_->isFingerOnScanner(&before, &present), kKrydDeviceError);
}

TEST_F(VirtualReaderTest, AnUnknownScannerGivesSix) {
  KRYDScanner stranger = reader();
  stranger.id = 7;
  uint64_t width = 0;
  uint64_t height = 0;
  EXPECT_EQ(adapter_->getFingerprint(stranger, nullptr, &width, &height, 300), kKrydDeviceError);
  bool present = false;
  EXPECT_EQ(adapter_->isFingerOnScanner(&stranger, &present), kKrydDeviceError);
}

TEST_F(VirtualReaderTest, AnIdleReaderAnswersPresenceWithinAboutAProbe) {
  const KRYDScanner record = reader();
  bool present = true;
  const auto start = steady_clock::now();
  EXPECT_EQ(adapter_->isFingerOnScanner(&record, &present), kKrydSuccess);
  EXPECT_FALSE(present);
  EXPECT_GE(steady_clock::now() - start, options_.presenceProbe);

  // A finger put on while the reader is idle is seen by the next check, once the last
  // answer is no longer reused.
  send({virtual_reader::automaticFingerMessage(false), virtual_reader::fingerMessage(true)});
  std::this_thread::sleep_for(options_.presenceReuse);
  EXPECT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  EXPECT_TRUE(present);
}

TEST_F(VirtualReaderTest, APresenceCheckLeavesTheReaderFreeForACapture) {
  bool present = true;
  EXPECT_EQ(adapter_->isFingerOnScanner(nullptr, &present), kKrydSuccess);
  sendFingertip(fingertip(6));
  EXPECT_EQ(capture(5000).result, kKrydSuccess);
}

}  // namespace
}  // namespace kryd
