// SPDX-License-Identifier: MIT
#include "synthetic_prints/random.h"

#include <cmath>

#include "synthetic_prints/angles.h"

namespace synth {

Random::Random(std::uint64_t seed) : engine_(seed) {}

std::uint64_t Random::next() { return engine_(); }

double Random::uniform() {
  // The top 53 bits fill a double's mantissa exactly.
  return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

double Random::uniform(double low, double high) { return low + (high - low) * uniform(); }

int Random::uniformInt(int low, int high) {
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
  return low + static_cast<int>(engine_() % span);
}

double Random::normal() {
  if (hasSpareNormal_) {
    hasSpareNormal_ = false;
    return spareNormal_;
  }
  // Box-Muller; 1 - uniform() lies in (0, 1], so the logarithm is finite.
  const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
  const double angle = 2.0 * kPi * uniform();
  spareNormal_ = radius * std::sin(angle);
  hasSpareNormal_ = true;
  return radius * std::cos(angle);
}

bool Random::chance(double probability) { return uniform() < probability; }

std::uint64_t mixSeeds(std::uint64_t first, std::uint64_t second) {
  // splitmix64 finaliser over both inputs.
  std::uint64_t value = first * 0x9E3779B97F4A7C15ull + second + 0x632BE59BD9B4E019ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

}  // namespace synth
