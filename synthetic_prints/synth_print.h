// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include "synthetic_prints/command_line.h"

namespace synth {

/// Makes the finger `options` describe and writes its impressions and their ground truth;
/// prints one line per image written, with the impression's placement. Throws
/// std::runtime_error if a file cannot be written.
void runSynthPrint(const ToolOptions& options, std::ostream& out);

}  // namespace synth
