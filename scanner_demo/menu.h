// SPDX-License-Identifier: MIT
#pragma once
/// The numbered menu of the demo, read line by line until the user chooses 0 or the
/// input ends.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

#include "presence.h"
#include "scanner_api.h"

/// The waits of the menu; tests replace the real sleeps.
struct MenuPauses {
  /// After starting an untimed capture (items 4 and 5): 3000 ms.
  std::function<void()> afterUntimedCapture;
  /// Between two passes of the interactive check (item 11): 100 ms.
  PassPause betweenPresencePasses;
  /// How long the exit waits for untimed captures to end after cancelling them, both
  /// those still in the library and those saving their image: 5000 ms.
  std::chrono::milliseconds captureJobExitWait{0};
};

/// The real waits of the program.
MenuPauses realPauses();

/// The fourteen menu texts, from "\n=== Menu ===\n" to the prompt "Select an option: ".
std::string menuText();

/// Shows the menu and carries out each chosen item until item 0 or the end of `in`,
/// which ends the same way (exit heading, `cancelScan`, "Done!"). Returns true when
/// every untimed capture has ended by then, false when one is still in the library
/// or saving after `pauses.captureJobExitWait`. Main thread only.
bool runMenu(const ScannerApi& api, std::istream& in, std::ostream& out,
             const MenuPauses& pauses = realPauses());
