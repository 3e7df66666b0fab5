// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <random>

namespace synth {

/// A seeded source of random numbers whose sequence is the same on every platform: the
/// engine is fully defined by the language, and the distributions are our own.
class Random {
 public:
  explicit Random(std::uint64_t seed);

  /// Returns the next raw 64-bit value.
  std::uint64_t next();
  /// Returns a value uniformly distributed in [0, 1).
  double uniform();
  /// Returns a value uniformly distributed in [low, high).
  double uniform(double low, double high);
  /// Returns an integer uniformly distributed in [low, high] (both included).
  int uniformInt(int low, int high);
  /// Returns a normally distributed value with mean 0 and standard deviation 1.
  double normal();
  /// Returns true with probability `probability`.
  bool chance(double probability);

 private:
  std::mt19937_64 engine_;
  bool hasSpareNormal_ = false;
  double spareNormal_ = 0.0;
};

/// Combines two seeds into a new, well-mixed one (used to derive independent streams).
std::uint64_t mixSeeds(std::uint64_t first, std::uint64_t second);

}  // namespace synth
