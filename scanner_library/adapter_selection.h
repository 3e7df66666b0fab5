// SPDX-License-Identifier: MIT
#pragma once
/// Which adapters the library loads, decided once at its first call.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scanner_backend.h"
#include "simulator.h"

namespace kryd {

/// The environment variable that names the adapters to load, comma-separated.
inline constexpr const char* kAdaptersVariable = "KRYD_ADAPTERS";
inline constexpr const char* kSimulatorAdapter = "simulated-scanner";
inline constexpr const char* kLibfprintAdapter = "libfprint";

/// The adapters this build of the library holds, in the order they are listed.
std::vector<std::string> builtAdapters();

/// What the environment asks for.
struct AdapterChoice {
  enum class Kind {
    Scenario,  ///< KRYD_SCENARIO is set: the simulator alone, as the scenario describes it
    Named,     ///< KRYD_ADAPTERS names these adapters
    Default,   ///< libfprint when it finds a reader that gives images, else the simulator
    Invalid,   ///< KRYD_ADAPTERS names what this build lacks; `error` says what
  };
  Kind kind = Kind::Default;
  std::vector<std::string> adapters;  ///< for Named, each once, in the order of `builtAdapters`
  std::string error;                  ///< for Invalid, the message without "kryd: "
};

/// Reads the two variables' values (null: unset) against the adapters `built`.
AdapterChoice chooseAdapters(const char* scenarioVariable, const char* adaptersVariable,
                             const std::vector<std::string>& built);

/// The scanners behind the library's functions as the environment chooses them. A bad
/// scenario or adapter list writes one line to `errors` and gives a null pointer.
std::unique_ptr<ScannerBackend> createBackend(const char* scenarioVariable,
                                              const char* adaptersVariable, std::ostream& errors,
                                              Clock::time_point loadTime);

}  // namespace kryd
