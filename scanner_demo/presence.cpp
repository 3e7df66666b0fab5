// SPDX-License-Identifier: MIT
#include "presence.h"

#include <chrono>
#include <sstream>
#include <system_error>
#include <thread>

#include "console.h"

namespace {

constexpr int kMarksPerLine = 50;
constexpr std::chrono::milliseconds kPassPause(100);

void printAnswer(bool fingerPresent, std::ostream& out) {
  writeLine(out, fingerPresent ? "\nYES" : "\nNO");
}

}  // namespace

void sleepBetweenPasses(const std::atomic<bool>& /*keepChecking*/) {
  std::this_thread::sleep_for(kPassPause);
}

std::string presenceMessage(int32_t code) {
  switch (code) {
    case kKrydBusy:
      return "\nScanning process is already running";
    case kKrydDeviceError:
      return "\nDevice error";
    default:
      return "\nError: " + std::to_string(code);
  }
}

bool checkFinger(const ScannerApi& api, const ScannerList& scanners, std::istream& in,
                 std::ostream& out) {
  bool fingerPresent = false;
  const KRYDScanner* scanner = nullptr;
  if (!scanners.empty()) {
    const std::optional<size_t> place = chooseScanner(
        "Enter the scanner number which you want to check: ", scanners.size(), in, out);
    if (!place) return false;
    scanner = &scanners[*place];
  }
  const int32_t code = api.isFingerOnScanner(scanner, &fingerPresent);
  if (code != 0) {
    writeLine(out, presenceMessage(code));
    return false;
  }
  return fingerPresent;
}

void checkChosenScanner(const ScannerApi& api, std::istream& in, std::ostream& out) {
  const ScannerList scanners = getScannerList(api, out);
  if (scanners.empty()) return;
  printScannerList(scanners, out);
  printAnswer(checkFinger(api, scanners, in, out), out);
}

void checkAnyScanner(const ScannerApi& api, std::ostream& out) {
  if (getScannerList(api, out).empty()) return;
  std::istringstream noInput;
  printAnswer(checkFinger(api, {}, noInput, out), out);
}

void checkRepeatedly(const ScannerApi& api, const std::atomic<bool>& keepChecking,
                     std::ostream& out, const PassPause& pause) {
  // An empty list never prompts, so the worker never reads the input that the main
  // thread is reading.
  std::istringstream noInput;
  int marks = 0;
  while (keepChecking.load()) {
    writeText(out, checkFinger(api, {}, noInput, out) ? "o" : "-");
    out.flush();
    if (++marks == kMarksPerLine) {
      writeText(out, "\n");
      out.flush();
      marks = 0;
    }
    pause(keepChecking);
  }
}

void checkInteractively(const ScannerApi& api, std::istream& in, std::ostream& out,
                        const PassPause& pause) {
  if (getScannerList(api, out).empty()) return;
  std::atomic<bool> keepChecking(true);
  std::thread worker;
  try {
    worker = std::thread([&] { checkRepeatedly(api, keepChecking, out, pause); });
  } catch (const std::system_error&) {
    writeLine(out, "\nError: presence check thread cannot be started");
    return;
  }
  in.get();
  keepChecking.store(false);
  worker.join();
}
