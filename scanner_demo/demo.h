// SPDX-License-Identifier: MIT
#pragma once
/// The whole run of the demo: load and bind the library, run the menu, unload.

#include <iosfwd>

/// Prints the loading result, runs the menu and returns the exit status: 0 after the
/// menu, 1 when the library cannot be loaded or lacks one of its six functions.
/// Ends the process at once, leaving the library loaded and removing the file of a
/// save under way, when a capture job has not ended in time after the exit. Main
/// thread only.
int runDemo(std::istream& in, std::ostream& out);
