// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the simulator's tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

/// Sign changes about the line's mean along the middle row or column, whichever
/// has more, in averages of three pixels (so single noisy pixels do not count):
/// ridges crossing the line give two per ridge, noise one almost every pixel, a
/// flat fill none.
inline int crossingsThroughMiddle(const std::vector<uint8_t>& pixels, std::size_t width,
                                  std::size_t height) {
  int most = 0;
  for (bool alongRow : {true, false}) {
    const std::size_t length = alongRow ? width : height;
    auto at = [&](std::size_t index) {
      return static_cast<double>(alongRow ? pixels[height / 2 * width + index]
                                          : pixels[index * width + width / 2]);
    };
    double mean = 0;
    for (std::size_t index = 0; index < length; ++index) mean += at(index);
    mean /= static_cast<double>(length);
    int crossings = 0;
    for (std::size_t index = 3; index < length; ++index) {
      const double before = at(index - 3) + at(index - 2) + at(index - 1) - 3 * mean;
      const double after = at(index - 2) + at(index - 1) + at(index) - 3 * mean;
      crossings += (before < 0) != (after < 0) ? 1 : 0;
    }
    most = std::max(most, crossings);
  }
  return most;
}

}  // namespace kryd
