// SPDX-License-Identifier: MIT
#pragma once
/// Reading qelo-cli's command line into a plain record, and the usage and
/// version texts.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

/// What a run does once its command line has been accepted.
enum class Action {
  Help,     ///< print the usage text, exit status 0 (the help switch alone)
  Usage,    ///< print the usage text, exit status 1
  Version,  ///< print the version text, exit status 0
  Convert,  ///< turn `images` into one template
};

/// The accepted command line.
struct CommandLine {
  Action action = Action::Usage;
  std::string programName;  ///< argv[0] exactly as received; empty when absent
  std::string format = "plain";
  uint32_t fingerPosition = 0;
  std::vector<std::filesystem::path> images;  ///< in command-line order
};

/// Parses and checks `argv`. Throws the options library's own exceptions, or
/// std::runtime_error for an out-of-range position, an unknown format or a
/// position given with a single image. Help and version win over a missing
/// image but not over a parse error.
CommandLine parseCommandLine(int argc, const char* const* argv);

/// Writes the usage text, naming the program as `programName`; flushes.
void printUsage(std::ostream& out, const std::string& programName);

/// Writes the version line; flushes.
void printVersion(std::ostream& out);
