#pragma once
// Helpers shared by the simulator's tests.

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "simulator.h"

namespace kryd {

/// A simulator for scenario `text`, with its presence cycle starting now.
inline std::unique_ptr<Simulator> simulatorFor(const std::string& text) {
  std::istringstream in(text);
  return std::make_unique<Simulator>(parseScenario(in, "test.txt", ""), std::nullopt, Clock::now());
}

/// A scanner record as listScanners fills it.
inline KRYDScanner scannerRecord(const char* name, int32_t id) {
  KRYDScanner record{};
  std::strncpy(record.name, name, sizeof record.name);
  record.id = id;
  return record;
}

}  // namespace kryd
