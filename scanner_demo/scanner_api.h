// SPDX-License-Identifier: MIT
#pragma once
/// The six functions of the scanner library as the demo calls them. The menu and
/// every operation reach the library only through this record, so that tests can
/// put plain fake functions in its place.

#include "kryd.h"

struct ScannerApi {
  ListScannersFunction* listScanners = nullptr;
  GetFingerprintFunction* getFingerprint = nullptr;
  GetFirstFingerprintFunction* getFirstFingerprint = nullptr;
  CancelScanFunction* cancelScan = nullptr;
  ListAdaptersFunction* listAdapters = nullptr;
  IsFingerOnScannerFunction* isFingerOnScanner = nullptr;

  /// True when all six functions are bound.
  bool isComplete() const {
    return listScanners != nullptr && getFingerprint != nullptr && getFirstFingerprint != nullptr &&
           cancelScan != nullptr && listAdapters != nullptr && isFingerOnScanner != nullptr;
  }
};
