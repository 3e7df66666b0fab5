// SPDX-License-Identifier: MIT
#pragma once
/// Finger presence checks: once on a chosen scanner, once on any scanner, and
/// repeatedly on any scanner until a key is pressed.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>

#include "listing.h"
#include "scanner_api.h"

/// Waits between two passes of the interactive check. It sees the flag that keeps the
/// check going; the real pause ignores it and sleeps 100 ms.
using PassPause = std::function<void(const std::atomic<bool>& keepChecking)>;

/// The real pause between two passes: 100 ms.
void sleepBetweenPasses(const std::atomic<bool>& keepChecking);

/// The message line (without its newline) for a presence result code other than 0.
std::string presenceMessage(int32_t code);

/// Asks whether a finger lies on a scanner: on the one the user picks from `scanners`,
/// or on any scanner when the list is empty (no prompt then). True only for result 0
/// with a finger; every other case prints its message and gives false.
bool checkFinger(const ScannerApi& api, const ScannerList& scanners, std::istream& in,
                 std::ostream& out);

/// Menu item 9: lists the scanners, lets the user pick one and prints "\nYES" or "\nNO".
void checkChosenScanner(const ScannerApi& api, std::istream& in, std::ostream& out);

/// Menu item 10: checks any scanner and prints "\nYES" or "\nNO".
void checkAnyScanner(const ScannerApi& api, std::ostream& out);

/// The worker of item 11: while `keepChecking` holds, checks any scanner, prints "o"
/// or "-" (50 marks a line) and calls `pause`. Never reads input.
void checkRepeatedly(const ScannerApi& api, const std::atomic<bool>& keepChecking,
                     std::ostream& out, const PassPause& pause);

/// Menu item 11: runs `checkRepeatedly` on a worker thread until one character is read
/// from `in` (or the input ends), then stops and joins it. Main thread only.
void checkInteractively(const ScannerApi& api, std::istream& in, std::ostream& out,
                        const PassPause& pause = sleepBetweenPasses);
