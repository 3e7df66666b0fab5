// SPDX-License-Identifier: MIT
#pragma once
/// A scripted stand-in for the scanner library in unit tests: plain functions that
/// record every call and answer from per-function scripts. One process-wide state;
/// `resetFakeLibrary` starts each test afresh.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scanner_api.h"

/// The answer of one call of a list function: its code and the count it reports.
struct ListAnswer {
  int32_t code;
  uint64_t count;
};

/// The answer of one capture call: its code and the size it reports.
struct CaptureAnswer {
  int32_t code;
  uint64_t width;
  uint64_t height;
};

/// The answer of one presence call.
struct PresenceAnswer {
  int32_t code;
  bool fingerPresent;
};

/// What the fake holds; answers are taken in order, the last one repeating.
struct FakeLibrary {
  std::vector<KRYDScanner> scanners;
  std::vector<const char*> adapters;
  std::vector<ListAnswer> listScannersAnswers;
  std::vector<ListAnswer> listAdaptersAnswers;
  std::vector<CaptureAnswer> captureAnswers;  // shared by both capture functions
  std::vector<PresenceAnswer> presenceAnswers;
  /// Called, if set, at the start of every capture call with a buffer, outside the lock.
  std::function<void()> beforeCapture;
  std::vector<std::string> calls;  // e.g. "getFingerprint(7, buffer, 4x2, 10000)"
  /// Departures from the calling protocol that the values in `calls` cannot show: a
  /// second call with other count, width or height variables, an uncleared array or
  /// buffer, a presence answer not set to false.
  std::vector<std::string> protocolFaults;
};

/// Clears the state and gives the fake to fill. Not while another thread calls it.
FakeLibrary& resetFakeLibrary();

/// The calls recorded so far; any thread.
std::vector<std::string> fakeCalls();

/// The protocol faults noted so far; any thread.
std::vector<std::string> fakeProtocolFaults();

/// The six fake functions.
ScannerApi fakeScannerApi();

/// A record with `name` (copied without NUL when it has 32 bytes or more) and `id`.
KRYDScanner makeScanner(const std::string& name, int32_t id);
