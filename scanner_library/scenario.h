// SPDX-License-Identifier: MIT
#pragma once
/// The scenario of the simulated scanners: which scanners and adapters exist, what images a
/// capture delivers, when a finger lands or lies on a scanner, and scripted call outcomes.

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_script.h"

namespace kryd {

/// A scanner as the scenario names it; the name is at most 32 bytes.
struct ScannerEntry {
  int32_t id = 0;
  std::string name;
};

/// An adapter name; `std::nullopt` stands for a null pointer in the list.
using AdapterEntry = std::optional<std::string>;

/// When a finger lies on the scanners, measured from the library's load: on for `onMs`, then
/// off for `offMs`, repeated. `offMs` 0 means always on, `onMs` 0 never on.
struct PresenceCycle {
  uint32_t onMs = 2000;
  uint32_t offMs = 3000;
};

/// Everything a scenario file can set, with the simulator's defaults.
struct Scenario {
  std::vector<ScannerEntry> scanners{{1, "Sim-A"}, {2, "Sim-B"}};
  std::vector<AdapterEntry> loadedAdapters{std::string("simulated-scanner")};
  std::vector<AdapterEntry> knownAdapters{
      std::string("simulated-scanner"), std::string("optical-usb-v2"),
      std::string("capacitive-strip"),  std::string("thermal-swipe"),
      std::string("multispectral-pro"), std::string("ultrasonic-pad")};
  uint64_t imageWidth = 400;
  uint64_t imageHeight = 500;
  /// Image files are served from this directory instead of generated ones, when set.
  std::optional<std::string> imageDirectory;
  /// Line of the `image-dir` line, for messages about the directory.
  int imageDirectoryLine = 0;
  /// Milliseconds from the start of a capture until the finger lands; none: never.
  std::optional<uint32_t> fingerDelayMs = 2000;
  PresenceCycle presence;
  CallScript callScript;
};

/// A fault in a scenario file; `what()` is the complete message without the "kryd: " prefix,
/// e.g. "scenario.txt:3: unknown keyword 'scaner'".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Parses scenario text. `fileName` names the source in messages; a relative `image-dir`
/// is taken relative to `baseDirectory`. Throws ScenarioError at the first bad line.
Scenario parseScenario(std::istream& in, const std::string& fileName,
                       const std::string& baseDirectory);

/// Reads and parses the scenario file at `path`. Throws ScenarioError when it cannot be read
/// or holds a bad line.
Scenario readScenarioFile(const std::string& path);

}  // namespace kryd
