// SPDX-License-Identifier: MIT
#include "menu.h"

#include <thread>

#include "capture.h"
#include "console.h"
#include "listing.h"

namespace {

constexpr int32_t kTimedCaptureMs = 10000;
constexpr int32_t kNoTimeout = 0;
constexpr std::chrono::milliseconds kUntimedCapturePause(3000);
constexpr std::chrono::milliseconds kCaptureJobExitWait(5000);

const char* const kHeadings[] = {
    "\n=== Exit from program ===\n",
    "\n=== Get scanner list ===\n",
    "\n=== Scan from specific scanner with 10 sec timeout ===\n",
    "\n=== Scan from any scanner with 10 sec timeout ===\n",
    "\n=== Scan from specific scanner without timeout, in a separate thread ===\n",
    "\n=== Scan from any scanner without timeout, in a separate thread ===\n",
    "\n=== Cancel scanning ===\n",
    "\n=== Get loaded adapter list ===\n",
    "\n=== Get full adapter list ===\n",
    "\n=== Check that finger is on the specific scanner ===\n",
    "\n=== Check that finger is on any scanner ===\n",
    "\n=== Interactive check that finger is on any scanner (press ENTER to stop) ===\n",
};
constexpr int32_t kLastChoice = 11;

// Carries out item `choice` (0 to 11) after its heading. Returns false when the item
// is the exit and a capture job did not end in time.
bool runItem(int32_t choice, const ScannerApi& api, std::istream& in, std::ostream& out,
             const MenuPauses& pauses) {
  switch (choice) {
    case 0:
      api.cancelScan();
      return waitForCaptureJobs(pauses.captureJobExitWait);
    case 1:
      printScannerList(getScannerList(api, out), out);
      break;
    case 2:
    case 4: {
      const ScannerList scanners = getScannerList(api, out);
      if (scanners.empty()) break;
      printScannerList(scanners, out);
      scan(api, choice == 2 ? kTimedCaptureMs : kNoTimeout, scanners, in, out);
      if (choice == 4) pauses.afterUntimedCapture();
      break;
    }
    case 3:
    case 5:
      if (getScannerList(api, out).empty()) break;
      scanFirst(api, choice == 3 ? kTimedCaptureMs : kNoTimeout, out);
      if (choice == 5) pauses.afterUntimedCapture();
      break;
    case 6:
      api.cancelScan();
      break;
    case 7:
    case 8:
      printAdapterList(getAdapterList(api, /*all=*/choice == 8, out), out);
      break;
    case 9:
      checkChosenScanner(api, in, out);
      break;
    case 10:
      checkAnyScanner(api, out);
      break;
    case 11:
      checkInteractively(api, in, out, pauses.betweenPresencePasses);
      break;
  }
  return true;
}

}  // namespace

MenuPauses realPauses() {
  return {[] { std::this_thread::sleep_for(kUntimedCapturePause); }, sleepBetweenPasses,
          kCaptureJobExitWait};
}

std::string menuText() {
  return "\n=== Menu ===\n"
         "1. Get scanner list\n"
         "2. Scan from specific scanner with 10 sec timeout\n"
         "3. Scan from any scanner with 10 sec timeout\n"
         "4. Scan from specific scanner without timeout, in a separate thread\n"
         "5. Scan from any scanner without timeout, in a separate thread\n"
         "6. Cancel scanning\n"
         "7. Get loaded adapter list\n"
         "8. Get full adapter list\n"
         "9. Check that finger is on the specific scanner\n"
         "10. Check that finger is on any scanner\n"
         "11. Interactive check that finger is on any scanner (press ENTER to stop)\n"
         "0. Exit\n"
         "Select an option: ";
}

bool runMenu(const ScannerApi& api, std::istream& in, std::ostream& out, const MenuPauses& pauses) {
  int32_t choice = -1;
  bool jobsEnded = true;
  while (choice != 0) {
    writeText(out, menuText());
    std::string line;
    if (!readLine(in, line)) {
      // The end of the input would give empty lines for ever: leave as item 0 does.
      choice = 0;
    } else {
      const std::optional<int32_t> number = parseNumber(line);
      if (!number || *number < 0 || *number > kLastChoice) {
        writeLine(out, "Invalid choice. Try again.");
        continue;
      }
      choice = *number;
    }
    writeText(out, kHeadings[choice]);
    jobsEnded = runItem(choice, api, in, out, pauses);
    writeLine(out, "Done!");
  }
  return jobsEnded;
}
