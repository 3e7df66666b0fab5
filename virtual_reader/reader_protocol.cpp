// SPDX-License-Identifier: MIT
#include "reader_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace virtual_reader {
namespace {

// Negative widths are commands; the height then carries the argument.
constexpr int32_t kRetryCommand = -1;
constexpr int32_t kErrorCommand = -2;
constexpr int32_t kAutomaticFingerCommand = -3;
constexpr int32_t kFingerCommand = -4;
constexpr int32_t kRemovalCommand = -5;

std::vector<uint8_t> header(int32_t first, int32_t second) {
  std::vector<uint8_t> bytes(2 * sizeof(int32_t));
  std::memcpy(bytes.data(), &first, sizeof first);
  std::memcpy(bytes.data() + sizeof first, &second, sizeof second);
  return bytes;
}

}  // namespace

std::vector<uint8_t> imageMessage(uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& pixels) {
  const std::vector<uint8_t> start =
      header(static_cast<int32_t>(width), static_cast<int32_t>(height));
  std::vector<uint8_t> bytes(start.size() + pixels.size());
  std::copy(start.begin(), start.end(), bytes.begin());
  std::copy(pixels.begin(), pixels.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(start.size()));
  return bytes;
}

std::vector<uint8_t> retryMessage(int32_t code) { return header(kRetryCommand, code); }
std::vector<uint8_t> errorMessage(int32_t code) { return header(kErrorCommand, code); }
std::vector<uint8_t> automaticFingerMessage(bool on) {
  return header(kAutomaticFingerCommand, on ? 1 : 0);
}
std::vector<uint8_t> fingerMessage(bool on) { return header(kFingerCommand, on ? 1 : 0); }
std::vector<uint8_t> removalMessage() { return header(kRemovalCommand, 0); }

}  // namespace virtual_reader
