// SPDX-License-Identifier: MIT
#pragma once
/// A seeded source of uniform numbers for tests that build random minutiae.

#include <cstdint>
#include <random>

namespace qelo::test {

/// Uses the raw engine output only: the standard distributions differ between
/// standard libraries, and the tests must see the same numbers everywhere.
class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}
  double uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(engine_()) / 4294967296.0;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace qelo::test
