// SPDX-License-Identifier: MIT
#pragma once
/// The messages that libfprint's virtual image device reads from its socket: two native
/// 32-bit integers, and for an image its width x height grey bytes, rows top first.

#include <cstdint>
#include <vector>

namespace virtual_reader {

/// The largest side the virtual device accepts; a larger one ends the connection.
constexpr uint32_t kMaxSide = 5000;

/// An image for the running capture (the finger lands, the image comes, the finger lifts).
/// `pixels` holds width x height bytes.
std::vector<uint8_t> imageMessage(uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& pixels);
/// A retry error of libfprint's FpDeviceRetry kind `code` (0 general, 1 swipe too short,
/// 2 centre the finger, 3 remove the finger).
std::vector<uint8_t> retryMessage(int32_t code);
/// A fatal device error of libfprint's FpDeviceError kind `code` (5: protocol error).
std::vector<uint8_t> errorMessage(int32_t code);
/// Whether the device itself reports the finger around each image (on by default).
std::vector<uint8_t> automaticFingerMessage(bool on);
/// A finger put on (true) or lifted off the reader.
std::vector<uint8_t> fingerMessage(bool on);
/// The reader is unplugged.
std::vector<uint8_t> removalMessage();

}  // namespace virtual_reader
