// SPDX-License-Identifier: MIT
#include "adapter_selection.h"

#include <algorithm>
#include <sstream>

#include "adapter_set.h"
#include "simulator_setup.h"
#ifdef KRYD_WITH_LIBFPRINT
#include "libfprint_adapter.h"
#endif

namespace kryd {
namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The simulator without a scenario, naming only what this library really holds.
std::unique_ptr<ScannerBackend> plainSimulator(Clock::time_point loadTime) {
  Scenario scenario;
  scenario.loadedAdapters = {std::string(kSimulatorAdapter)};
  scenario.knownAdapters = {std::string(kSimulatorAdapter)};
  return std::make_unique<Simulator>(std::move(scenario), std::nullopt, loadTime);
}

}  // namespace

std::vector<std::string> builtAdapters() {
#ifdef KRYD_WITH_LIBFPRINT
  return {kSimulatorAdapter, kLibfprintAdapter};
#else
  return {kSimulatorAdapter};
#endif
}

AdapterChoice chooseAdapters(const char* scenarioVariable, const char* adaptersVariable,
                             const std::vector<std::string>& built) {
  AdapterChoice choice;
  if (scenarioVariable != nullptr) {
    choice.kind = AdapterChoice::Kind::Scenario;
    return choice;
  }
  if (adaptersVariable == nullptr) {
    return choice;
  }
  std::vector<std::string> named;
  std::istringstream list(adaptersVariable);
  for (std::string item; std::getline(list, item, ',');) {
    const std::string name = trimmed(item);
    if (name.empty()) {
      continue;
    }
    if (std::find(built.begin(), built.end(), name) == built.end()) {
      choice.kind = AdapterChoice::Kind::Invalid;
      choice.error = std::string(kAdaptersVariable) + ": unknown adapter '" + name +
                     "' (this library has: " + joined(built) + ")";
      return choice;
    }
    named.push_back(name);
  }
  if (named.empty()) {
    choice.kind = AdapterChoice::Kind::Invalid;
    choice.error = std::string(kAdaptersVariable) +
                   ": names no adapter (this library has: " + joined(built) + ")";
    return choice;
  }
  choice.kind = AdapterChoice::Kind::Named;
  for (const std::string& name : built) {
    if (std::find(named.begin(), named.end(), name) != named.end()) {
      choice.adapters.push_back(name);
    }
  }
  return choice;
}

std::unique_ptr<ScannerBackend> createBackend(const char* scenarioVariable,
                                              const char* adaptersVariable, std::ostream& errors,
                                              Clock::time_point loadTime) {
  const AdapterChoice choice = chooseAdapters(scenarioVariable, adaptersVariable, builtAdapters());
  switch (choice.kind) {
    case AdapterChoice::Kind::Scenario:
      return createSimulator(scenarioVariable, errors, loadTime);
    case AdapterChoice::Kind::Invalid:
      errors << "kryd: " << choice.error << std::endl;
      return nullptr;
    case AdapterChoice::Kind::Named:
    case AdapterChoice::Kind::Default:
      break;
  }
  std::vector<std::unique_ptr<ScannerBackend>> members;
  std::vector<std::string> loaded;
  auto named = [&choice](const char* adapter) {
    return std::find(choice.adapters.begin(), choice.adapters.end(), adapter) !=
           choice.adapters.end();
  };
  if (named(kSimulatorAdapter)) {
    members.push_back(plainSimulator(loadTime));
    loaded.push_back(kSimulatorAdapter);
  }
#ifdef KRYD_WITH_LIBFPRINT
  if (choice.kind == AdapterChoice::Kind::Default || named(kLibfprintAdapter)) {
    LibfprintOptions options;
    // Listed after the simulated scanners (ids 1 and 2), the readers count on from them.
    options.firstId = members.empty() ? 1 : 3;
    auto adapter = std::make_unique<LibfprintAdapter>(options);
    if (choice.kind == AdapterChoice::Kind::Named || adapter->hasReaders()) {
      members.push_back(std::move(adapter));
      loaded.push_back(kLibfprintAdapter);
    }
  }
#endif
  if (members.empty()) {
    // No reader that gives images: the simulated scanners still show what the library does.
    members.push_back(plainSimulator(loadTime));
    loaded.push_back(kSimulatorAdapter);
  }
  return std::make_unique<AdapterSet>(std::move(members), std::move(loaded), builtAdapters());
}

}  // namespace kryd
