// SPDX-License-Identifier: MIT
#pragma once
/// Several adapters behind the library's six functions at once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scanner_backend.h"

namespace kryd {

/// The scanners of every member, listed one member after another; a call about one scanner
/// goes to the member that lists it. One capture runs at a time over all members. The
/// adapter names are ours: `loadedNames` for listAdapters(false), and for listAdapters(true)
/// `knownNames` followed by what the members add to their own full lists (for libfprint,
/// the drivers of the readers found).
class AdapterSet : public ScannerBackend {
 public:
  AdapterSet(std::vector<std::unique_ptr<ScannerBackend>> members,
             std::vector<std::string> loadedNames, std::vector<std::string> knownNames);

  int32_t listScanners(KRYDScanner* scanners, uint64_t* count) override;
  int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) override;
  int32_t getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                         uint64_t* height, int32_t timeoutMs) override;
  int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                              int32_t timeoutMs) override;
  void cancelScan() override;
  int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) override;

 private:
  // The scanners of one member, or nothing when it fails to list them.
  std::vector<KRYDScanner> scannersOf(ScannerBackend& member);
  ScannerBackend* memberListing(const KRYDScanner& scanner);
  bool beginCapture();
  void endCapture();
  int32_t captureFromAll(uint8_t* image, uint64_t* width, uint64_t* height, int32_t timeoutMs);

  const std::vector<std::unique_ptr<ScannerBackend>> members_;
  const std::vector<std::string> loadedNames_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::string>> knownNames_;  // grows; pointers stay valid
  bool captureRunning_ = false;
};

}  // namespace kryd
