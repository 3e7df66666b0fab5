// SPDX-License-Identifier: MIT
#include "libfprint_mapping.h"

#include <fprint.h>

#include <algorithm>
#include <cstring>

namespace kryd {
namespace {

constexpr std::size_t kNameBytes = sizeof(KRYDScanner::name) - 1;
constexpr const char kEllipsis[] = "...";

// Readers seen so far give at most 256 x 256 (press) and a few hundred rows (swipe); the
// bounds leave room and still make a buffer of 1 or 2 MiB.
constexpr ImageBound kPressBound{1024, 1024};
constexpr ImageBound kSwipeBound{1024, 2048};

bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

KRYDScanner readerRecord(const std::string& deviceName, int32_t id) {
  KRYDScanner record{};
  std::string name = deviceName;
  if (name.size() > kNameBytes) {
    std::size_t kept = kNameBytes - (sizeof kEllipsis - 1);
    while (kept > 0 && continuesCharacter(name[kept])) {
      --kept;
    }
    name = name.substr(0, kept) + kEllipsis;
  }
  std::memcpy(record.name, name.data(), name.size());
  record.id = id;
  return record;
}

CaptureFailure classifyCaptureError(const GError* error) {
  if (error == nullptr) {
    return CaptureFailure::Device;
  }
  if (error->domain == FP_DEVICE_RETRY) {
    return CaptureFailure::Retry;
  }
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
    return CaptureFailure::Cancelled;
  }
  if (error->domain == FP_DEVICE_ERROR) {
    switch (error->code) {
      case FP_DEVICE_ERROR_BUSY:
        return CaptureFailure::Busy;
      case FP_DEVICE_ERROR_REMOVED:
        return CaptureFailure::Removed;
      default:
        break;
    }
  }
  return CaptureFailure::Device;
}

ImageBound imageBound(bool swipeSensor) { return swipeSensor ? kSwipeBound : kPressBound; }

void copyTopLeft(const uint8_t* source, uint64_t sourceWidth, uint8_t* target, uint64_t width,
                 uint64_t height) {
  for (uint64_t row = 0; row < height; ++row) {
    std::memcpy(target + row * width, source + row * sourceWidth, width);
  }
}

}  // namespace kryd
