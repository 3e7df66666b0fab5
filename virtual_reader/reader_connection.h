// SPDX-License-Identifier: MIT
#pragma once
/// A connection to libfprint's virtual image device, the side that plays the finger.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virtual_reader {

/// A connected stream socket to the device's path. The device listens only once a program
/// has opened it; a new connection replaces the previous one.
class ReaderConnection {
 public:
  /// Connects to `socketPath`, trying again until `patience` has passed (the device may not
  /// be open yet). Nothing when it never succeeds.
  static std::optional<ReaderConnection> connect(const std::string& socketPath,
                                                 std::chrono::milliseconds patience);
  ReaderConnection(ReaderConnection&& other) noexcept;
  ReaderConnection& operator=(ReaderConnection&& other) noexcept;
  ReaderConnection(const ReaderConnection&) = delete;
  ReaderConnection& operator=(const ReaderConnection&) = delete;
  ~ReaderConnection();

  /// Writes a whole message; false when the device has gone. The device reads only while a
  /// capture runs, so a message larger than the socket's buffer returns once a capture has
  /// taken it in.
  bool send(const std::vector<uint8_t>& message);

  /// Makes the socket's send buffer as small as the system allows, so that send returns
  /// about when the device has read an image.
  void keepSendBufferSmall();

 private:
  explicit ReaderConnection(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace virtual_reader
