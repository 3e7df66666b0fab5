// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "synthetic_prints/finger.h"

namespace synth {

/// What synth-print was asked to do.
struct ToolOptions {
  bool showHelp = false;
  std::uint64_t seed = 0;
  int width = 400;
  int height = 500;
  int impressions = 1;
  Quality quality = Quality::Good;
  std::string outputPrefix;
};

/// Parses synth-print's arguments (argv[0] is the program's name). Throws
/// std::runtime_error with a complete message for anything it cannot use.
ToolOptions parseCommandLine(int argc, const char* const* argv);

/// The usage text printed for --help.
std::string usageText();

}  // namespace synth
