// SPDX-License-Identifier: MIT
#include "demo.h"

#include <cstdlib>
#include <ostream>

#include "console.h"
#include "image_file.h"
#include "library_binding.h"
#include "menu.h"

int runDemo(std::istream& in, std::ostream& out) {
  ScannerLibrary library;
  if (!library.load()) {
    writeLine(out, "KRYD library not found or cannot be loaded");
    return 1;
  }
  writeLine(out, "KRYD library loaded successfully");
  const ScannerApi api = library.bindFunctions();
  if (!api.isComplete()) {
    writeLine(out, "Wrong KRYD library");
    return 1;
  }
  if (!runMenu(api, in, out)) {
    // A capture job is still inside the library or still saving: unloading the
    // library, or running the exit handlers under the job, could crash it. End here
    // without either, and take away a file it has not finished, so that no partial
    // image is left under a capture's name.
    abandonUnfinishedSaves();
    library.keepLoaded();
    out.flush();
    std::_Exit(0);
  }
  return 0;
}
