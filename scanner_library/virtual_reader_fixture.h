// SPDX-License-Identifier: MIT
#pragma once
// A fixture for tests of the libfprint adapter on libfprint's virtual image device: a fresh
// socket path per test, real readers of the machine ignored.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fingerprint_pattern.h"
#include "libfprint_adapter.h"
#include "reader_connection.h"
#include "reader_protocol.h"

namespace kryd {

class VirtualReaderTest : public testing::Test {
 protected:
  static constexpr uint64_t kWidth = 160;
  static constexpr uint64_t kHeight = 200;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kryd-reader.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    socketPath_ = directory_ + "/reader.sock";
    setenv("FP_VIRTUAL_IMAGE", socketPath_.c_str(), 1);
    setenv("FP_DRIVERS_WHITELIST", "virtual_image", 1);
    adapter_ = std::make_unique<LibfprintAdapter>(options_);
  }

  void TearDown() override {
    adapter_.reset();
    connection_.reset();
    std::remove(socketPath_.c_str());
    rmdir(directory_.c_str());
  }

  // The reader's record as listScanners gives it.
  KRYDScanner reader() {
    KRYDScanner record{};
    uint64_t count = 1;
    EXPECT_EQ(adapter_->listScanners(&record, &count), kKrydSuccess);
    EXPECT_EQ(count, 1u);
    return record;
  }

  // A fingertip picture that libfprint's minutiae detection accepts.
  static std::vector<uint8_t> fingertip(uint64_t variant) {
    std::vector<uint8_t> pixels(kWidth * kHeight);
    drawFingerprint(pixels.data(), kWidth, kHeight, variant);
    return pixels;
  }

  // Sends `messages` on a new connection. The device reads a connection made while no
  // capture runs only when the next capture begins, while an older connection may still have
  // a read pending from the last capture that would take a message and drop it.
  void send(std::initializer_list<std::vector<uint8_t>> messages) {
    // The adapter opened the reader, so the device listens.
    connection_ = virtual_reader::ReaderConnection::connect(socketPath_, std::chrono::seconds(5));
    ASSERT_TRUE(connection_.has_value());
    for (const std::vector<uint8_t>& message : messages) {
      ASSERT_TRUE(connection_->send(message));
    }
  }
  void sendFingertip(const std::vector<uint8_t>& pixels) {
    send({virtual_reader::imageMessage(kWidth, kHeight, pixels)});
  }

  // A capture from the reader into a kWidth x kHeight buffer.
  struct Capture {
    int32_t result;
    std::vector<uint8_t> pixels;
    uint64_t width;
    uint64_t height;
  };
  Capture capture(int32_t timeoutMs) {
    Capture taken{kKrydDeviceError, std::vector<uint8_t>(kWidth * kHeight), kWidth, kHeight};
    taken.result = adapter_->getFingerprint(reader(), taken.pixels.data(), &taken.width,
                                            &taken.height, timeoutMs);
    return taken;
  }

  LibfprintOptions options_;
  std::string directory_;
  std::string socketPath_;
  std::unique_ptr<LibfprintAdapter> adapter_;
  std::optional<virtual_reader::ReaderConnection> connection_;
};

}  // namespace kryd
