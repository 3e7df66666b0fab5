// SPDX-License-Identifier: MIT
#include "decoder_maths.h"

#include <cmath>
#include <limits>

#include "elementary_functions.h"

double decoderPower(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (std::isnan(base) || std::isnan(exponent)) return base + exponent;
  if (base < 0.0) return std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (base == 0.0) return exponent > 0.0 ? 0.0 : kInfinity;
  if (std::isinf(base)) return exponent > 0.0 ? kInfinity : 0.0;
  if (base == 1.0) return 1.0;
  return qelo::exponential(exponent * qelo::logarithm(base));
}

double decoderScale(double value, int exponent) { return qelo::scaleByPowerOfTwo(value, exponent); }
