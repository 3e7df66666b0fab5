// SPDX-License-Identifier: MIT
#pragma once
/// One run of qelo-cli, from the argument vector to the exit status.

#include <ostream>

#include "enrollment.h"

/// Parses the command line, answers help and version, or converts the images
/// through `library` and prints the template to `out`. Every failure becomes
/// its text as one line on `out` and the status -1; the usage text gives 1.
/// `beforeConversion`, when given, runs once the command line asks for a
/// conversion, before the library is set up.
int runTool(int argc, const char* const* argv, const TemplateLibrary& library, std::ostream& out,
            std::ostream& errors, void (*beforeConversion)() = nullptr);
