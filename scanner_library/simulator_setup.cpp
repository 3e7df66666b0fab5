// SPDX-License-Identifier: MIT
#include "simulator_setup.h"

namespace kryd {

std::unique_ptr<Simulator> createSimulator(const char* scenarioPath, std::ostream& errors,
                                           Clock::time_point loadTime) {
  if (scenarioPath == nullptr) {
    return std::make_unique<Simulator>(Scenario{}, std::nullopt, loadTime);
  }
  try {
    Scenario scenario = readScenarioFile(scenarioPath);
    std::optional<ImageFolder> images;
    if (scenario.imageDirectory) {
      try {
        images = ImageFolder::open(*scenario.imageDirectory);
      } catch (const std::runtime_error& error) {
        throw ScenarioError(std::string(scenarioPath) + ":" +
                            std::to_string(scenario.imageDirectoryLine) + ": " + error.what());
      }
    }
    return std::make_unique<Simulator>(std::move(scenario), std::move(images), loadTime);
  } catch (const ScenarioError& error) {
    errors << "kryd: " << error.what() << std::endl;
    return nullptr;
  }
}

}  // namespace kryd
