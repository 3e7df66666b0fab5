// SPDX-License-Identifier: MIT
#pragma once
/// The one seam between the library's six exported functions and the scanners behind them.

#include <cstdint>

#include "kryd.h"

namespace kryd {

/// Scanners of one or more adapters. Each member function behaves as the library function
/// of the same name and may be called from any thread at once.
class ScannerBackend {
 public:
  virtual ~ScannerBackend() = default;

  virtual int32_t listScanners(KRYDScanner* scanners, uint64_t* count) = 0;
  virtual int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) = 0;
  virtual int32_t getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                                 uint64_t* height, int32_t timeoutMs) = 0;
  virtual int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                      int32_t timeoutMs) = 0;
  virtual void cancelScan() = 0;
  virtual int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) = 0;
};

}  // namespace kryd
