// SPDX-License-Identifier: MIT
#include "libfprint_mapping.h"

#include <fprint.h>
#include <gtest/gtest.h>

namespace kryd {
namespace {

TEST(ReaderRecord, CutsLongNamesTo31BytesWithAVisibleEllipsis) {
  struct Case {
    const char* deviceName;
    const char* listed;
  };
  const Case kCases[] = {
      {"AuthenTec AES3500", "AuthenTec AES3500"},
      {"0123456789012345678901234567890", "0123456789012345678901234567890"},  // 31 bytes
      {"Virtual image device for debugging", "Virtual image device for deb..."},
      {"Egis Technology Inc. (aka. LighTuning) 0570", "Egis Technology Inc. (aka. L..."},
      // A two-byte character across the cut is left out whole.
      {"012345678901234567890123456\xC3\xA9xyz", "012345678901234567890123456..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.deviceName);
    const KRYDScanner record = readerRecord(c.deviceName, 4);
    EXPECT_STREQ(record.name, c.listed);
    EXPECT_EQ(record.id, 4);
  }
}

TEST(CaptureErrors, MapLibfprintErrorsToWhatTheCallerSees) {
  struct Case {
    GQuark domain;
    int code;
    CaptureFailure failure;
  };
  const Case kCases[] = {
      {FP_DEVICE_RETRY, FP_DEVICE_RETRY_TOO_SHORT, CaptureFailure::Retry},
      {FP_DEVICE_RETRY, FP_DEVICE_RETRY_CENTER_FINGER, CaptureFailure::Retry},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, CaptureFailure::Cancelled},
      {FP_DEVICE_ERROR, FP_DEVICE_ERROR_BUSY, CaptureFailure::Busy},
      {FP_DEVICE_ERROR, FP_DEVICE_ERROR_REMOVED, CaptureFailure::Removed},
      {FP_DEVICE_ERROR, FP_DEVICE_ERROR_TOO_HOT, CaptureFailure::Device},
      {FP_DEVICE_ERROR, FP_DEVICE_ERROR_PROTO, CaptureFailure::Device},
      {FP_DEVICE_ERROR, FP_DEVICE_ERROR_NOT_OPEN, CaptureFailure::Device},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, CaptureFailure::Device},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << g_quark_to_string(c.domain) << " " << c.code);
    GError* error = g_error_new_literal(c.domain, c.code, "test");
    EXPECT_EQ(classifyCaptureError(error), c.failure);
    g_error_free(error);
  }
}

TEST(CopyTopLeft, KeepsTheTopLeftPartRowByRow) {
  const uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
  uint8_t target[4] = {};
  copyTopLeft(source, 3, target, 2, 2);
  EXPECT_EQ(std::vector<uint8_t>(target, target + 4), (std::vector<uint8_t>{1, 2, 4, 5}));
}

}  // namespace
}  // namespace kryd
