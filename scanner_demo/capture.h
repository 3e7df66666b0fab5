// SPDX-License-Identifier: MIT
#pragma once
/// Fingerprint capture: a job that learns the image size, waits for the finger and
/// saves the image. Timed captures run on the calling thread; untimed ones on a
/// detached thread that prints to standard output.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "listing.h"
#include "scanner_api.h"

/// Which of the two library calls of a capture a result code answers.
enum class CaptureCall { SizeQuery, Capture };

/// The message line (without its newline) for a result code other than 0.
std::string captureMessage(int32_t code, CaptureCall call);

/// Captures from the scanner at `place` of `scanners` with `timeoutMs` (0: none),
/// saves the image and prints every step to `out`.
void captureFromScanner(const ScannerApi& api, const ScannerList& scanners, size_t place,
                        int32_t timeoutMs, std::ostream& out);

/// Captures from whichever scanner is touched first, as `captureFromScanner`.
void captureFromAnyScanner(const ScannerApi& api, int32_t timeoutMs, std::ostream& out);

/// Asks for a scanner number and captures from that scanner: with a timeout on this
/// thread, printing to `out`; with `timeoutMs` 0 on a detached thread printing to
/// standard output, returning at once. Main thread only.
void scan(const ScannerApi& api, int32_t timeoutMs, const ScannerList& scanners, std::istream& in,
          std::ostream& out);

/// Captures from any scanner by the same rule as `scan`, without a prompt.
void scanFirst(const ScannerApi& api, int32_t timeoutMs, std::ostream& out);

/// Waits up to `limit` until every detached capture job has ended; true when none
/// is left. Any thread.
bool waitForCaptureJobs(std::chrono::milliseconds limit);
