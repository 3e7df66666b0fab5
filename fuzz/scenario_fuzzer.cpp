// SPDX-License-Identifier: MIT
// Scenario text through the simulated scanners' parser: it either gives a
// scenario or throws its own error, nothing else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const kryd::Scenario scenario = kryd::parseScenario(in, "fuzz.txt", "base");
    static_cast<void>(scenario);
  } catch (const kryd::ScenarioError&) {
  }
  return 0;
}
