// SPDX-License-Identifier: MIT
#pragma once
/// Creation of the simulator from the scenario file that the environment names.

#include <memory>
#include <ostream>

#include "simulator.h"

namespace kryd {

/// The environment variable that names the scenario file.
inline constexpr const char* kScenarioVariable = "KRYD_SCENARIO";

/// A simulator for the scenario file at `scenarioPath`, or for the defaults when it is null.
/// A bad scenario writes one line to `errors`, e.g. "kryd: scenario.txt:3: unknown keyword
/// 'scaner'", and gives a null pointer.
std::unique_ptr<Simulator> createSimulator(const char* scenarioPath, std::ostream& errors,
                                           Clock::time_point loadTime);

}  // namespace kryd
