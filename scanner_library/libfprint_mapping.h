// SPDX-License-Identifier: MIT
#pragma once
/// Pure pieces of the libfprint adapter: reader names, result codes for libfprint's errors,
/// image sizes and copies.

#include <cstdint>
#include <string>

#include "kryd.h"

typedef struct _GError GError;

namespace kryd {

/// A scanner record for a reader: libfprint's device name, cut to 31 bytes with "..." at the
/// end when longer (never inside a UTF-8 character), and our id.
KRYDScanner readerRecord(const std::string& deviceName, int32_t id);

/// What a failed libfprint capture means for the caller.
enum class CaptureFailure {
  Retry,      ///< the finger was badly placed or swiped: arm again
  Cancelled,  ///< our cancellable was cancelled
  Busy,       ///< the device runs another operation
  Removed,    ///< the device is gone
  Device,     ///< any other device, USB or I/O error, including the overheating guard
};

/// Classifies a capture's error.
CaptureFailure classifyCaptureError(const GError* error);

/// The size a size query reports for a reader: no image exists yet, so an upper bound of
/// what its driver delivers (swipe sensors assemble a variable height).
struct ImageBound {
  uint64_t width;
  uint64_t height;
};
ImageBound imageBound(bool swipeSensor);

/// Copies the top-left `width` x `height` part of a `sourceWidth`-wide image into `target`,
/// rows of `width` bytes; the caller makes sure the part lies inside the source.
void copyTopLeft(const uint8_t* source, uint64_t sourceWidth, uint8_t* target, uint64_t width,
                 uint64_t height);

}  // namespace kryd
