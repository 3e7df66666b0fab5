// SPDX-License-Identifier: MIT
#pragma once
/// Running one qelo-template command.

#include <ostream>

#include "command_line.h"

namespace qelo_template {

/// Exit statuses: success (for match: the templates match), no match, and
/// any failure (bad input, a file that cannot be read or written).
constexpr int kStatusSuccess = 0;
constexpr int kStatusNoMatch = 1;
constexpr int kStatusFailure = 2;

/// Runs `command`, writing its results to `out`. Throws std::runtime_error
/// with a one-line message naming the file at fault; returns the exit status
/// otherwise.
int runCommand(const Command& command, std::ostream& out);

/// Parses the arguments after the program name and runs them; prints usage
/// and results to `out`, each failure as one line "qelo-template: ..." to
/// `errors`, and returns the exit status.
int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

}  // namespace qelo_template
