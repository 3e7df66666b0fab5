// SPDX-License-Identifier: MIT AND SunPro
#include "elementary_functions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// The sine, cosine, arc tangent, exponential and logarithm follow fdlibm's kernels: their
// polynomials, the splits of π/2 and ln 2, and the order of operations, for
// which the error bounds (below one unit in the last place) were shown. The
// file is compiled without contraction into fused multiply-adds, which would
// change the rounding those bounds assume. fdlibm's notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.

namespace qelo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

uint64_t bitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double fromBits(uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The biased exponent field of `value`: 0 for zeros and subnormals, 0x7ff for
// infinities and NaN.
int exponentField(double value) { return static_cast<int>((bitsOf(value) >> 52) & 0x7ff); }

// The upper 32 bits of |value|, which order magnitudes coarsely.
uint32_t magnitudeHighWord(double value) {
  return static_cast<uint32_t>((bitsOf(value) >> 32) & 0x7fffffff);
}

// 2^exponent for a normal result, -1022 <= exponent <= 1023.
double powerOfTwo(int exponent) { return fromBits(static_cast<uint64_t>(exponent + 1023) << 52); }

// sin(x + tail) for |x| <= π/4, |tail| far below x's last place.
double kernelSine(double x, double tail) {
  constexpr double kS1 = -1.66666666666666324348e-01;
  constexpr double kS2 = 8.33333333332248946124e-03;
  constexpr double kS3 = -1.98412698298579493134e-04;
  constexpr double kS4 = 2.75573137070700676789e-06;
  constexpr double kS5 = -2.50507602534068634195e-08;
  constexpr double kS6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double w = z * z;
  const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
  const double v = z * x;
  if (tail == 0.0) return x + v * (kS1 + z * r);
  return x - ((z * (0.5 * tail - v * r) - tail) - v * kS1);
}

// cos(x + tail) for |x| <= π/4, |tail| far below x's last place.
double kernelCosine(double x, double tail) {
  constexpr double kC1 = 4.16666666666666019037e-02;
  constexpr double kC2 = -1.38888888888741095749e-03;
  constexpr double kC3 = 2.48015872894767294178e-05;
  constexpr double kC4 = -2.75573143513906633035e-07;
  constexpr double kC5 = 2.08757232129817482790e-09;
  constexpr double kC6 = -1.13596475577881948265e-11;
  const double z = x * x;
  double w = z * z;
  const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
  const double halfZ = 0.5 * z;
  w = 1.0 - halfZ;
  return w + (((1.0 - w) - halfZ) + (z * r - x * tail));
}

// Reduces `x` by the nearest multiple n of π/2 into head + tail, |head| <= π/4
// or a hair above, and returns n. π/2 is taken in three 33-bit parts whose
// products with n are exact, and a further part is subtracted only when the
// previous ones cancelled most of the leading bits.
long reduceByQuarterTurns(double x, double& head, double& tail) {
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kHalfPi1 = 1.57079632673412561417e+00;
  constexpr double kHalfPi1Tail = 6.07710050650619224932e-11;
  constexpr double kHalfPi2 = 6.07710050630396597660e-11;
  constexpr double kHalfPi2Tail = 2.02226624879595063154e-21;
  constexpr double kHalfPi3 = 2.02226624871116645580e-21;
  constexpr double kHalfPi3Tail = 8.47842766036889956997e-32;
  const double magnitude = std::abs(x);
  const auto count = static_cast<long>(magnitude * kTwoOverPi + 0.5);
  const auto n = static_cast<double>(count);
  double r = magnitude - n * kHalfPi1;
  double w = n * kHalfPi1Tail;
  head = r - w;
  const int exponent = exponentField(magnitude);
  if (exponent - exponentField(head) > 16) {
    double previous = r;
    w = n * kHalfPi2;
    r = previous - w;
    w = n * kHalfPi2Tail - ((previous - r) - w);
    head = r - w;
    if (exponent - exponentField(head) > 49) {
      previous = r;
      w = n * kHalfPi3;
      r = previous - w;
      w = n * kHalfPi3Tail - ((previous - r) - w);
      head = r - w;
    }
  }
  tail = (r - head) - w;
  if (x < 0.0) {
    head = -head;
    tail = -tail;
    return -count;
  }
  return count;
}

// atan(x) for finite x.
double arcTangent(double x) {
  constexpr double kHigh[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                              9.82793723247329054082e-01, 1.57079632679489655800e+00};
  constexpr double kLow[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                             1.39033110312309984516e-17, 6.12323399573676603587e-17};
  constexpr double kT[] = {
      3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
      -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
      6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
      -3.65315727442169155270e-02, 1.62858201153657823623e-02};
  const uint32_t high = magnitudeHighWord(x);
  const bool negative = x < 0.0;
  if (high >= 0x44100000) return negative ? -(kHigh[3] + kLow[3]) : kHigh[3] + kLow[3];
  int interval = -1;
  if (high < 0x3fdc0000) {            // |x| < 0.4375
    if (high < 0x3e400000) return x;  // |x| < 2^-27: atan(x) rounds to x
  } else {
    x = std::abs(x);
    if (high < 0x3fe60000) {  // |x| < 11/16
      interval = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    } else if (high < 0x3ff30000) {  // |x| < 19/16
      interval = 1;
      x = (x - 1.0) / (x + 1.0);
    } else if (high < 0x40038000) {  // |x| < 39/16
      interval = 2;
      x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
      interval = 3;
      x = -1.0 / x;
    }
  }
  const double z = x * x;
  const double w = z * z;
  const double odd =
      z * (kT[0] + w * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * kT[10])))));
  const double even = w * (kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * kT[9]))));
  if (interval < 0) return x - x * (odd + even);
  const double result = kHigh[interval] - ((x * (odd + even) - kLow[interval]) - x);
  return negative ? -result : result;
}

// x² as an unevaluated sum high + low, exact for |x| between 2^-450 and 2^510.
void exactSquare(double x, double& high, double& low) {
  constexpr double kSplitter = 0x1p27 + 1.0;
  const double scaled = x * kSplitter;
  const double top = x - scaled + scaled;
  const double bottom = x - top;
  high = x * x;
  low = top * top - high + 2.0 * top * bottom + bottom * bottom;
}

}  // namespace

SineCosine sineCosine(double angle) noexcept {
  if (magnitudeHighWord(angle) <= 0x3fe921fb) {                      // |angle| <= π/4
    if (magnitudeHighWord(angle) < 0x3e400000) return {angle, 1.0};  // |angle| < 2^-27
    return {kernelSine(angle, 0.0), kernelCosine(angle, 0.0)};
  }
  if (!std::isfinite(angle)) return {kNaN, kNaN};
  // Past 2^20·π/2 the parts of π/2 times n are no longer exact. Such angles
  // are first folded by the double nearest 2π: defined, though not accurate.
  if (magnitudeHighWord(angle) > 0x413921fb) angle = floatingRemainder(angle, 2.0 * kPi);
  double head = 0.0;
  double tail = 0.0;
  const long quarterTurns = reduceByQuarterTurns(angle, head, tail);
  const double sine = kernelSine(head, tail);
  const double cosine = kernelCosine(head, tail);
  switch (quarterTurns & 3) {
    case 0:
      return {sine, cosine};
    case 1:
      return {cosine, -sine};
    case 2:
      return {-sine, -cosine};
    default:
      return {-cosine, sine};
  }
}

double arcTangent2(double y, double x) noexcept {
  constexpr double kPiLow = 1.2246467991473531772e-16;
  constexpr double kHalfPi = 1.5707963267948965580e+00;
  constexpr double kQuarterPi = 7.8539816339744827900e-01;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 1.0) return arcTangent(y);
  const bool yNegative = std::signbit(y);
  const bool xNegative = std::signbit(x);
  if (y == 0.0) {
    if (!xNegative) return y;
    return yNegative ? -kPi : kPi;
  }
  if (x == 0.0) return yNegative ? -kHalfPi : kHalfPi;
  if (std::isinf(x)) {
    double angle = 0.0;
    if (std::isinf(y)) {
      angle = xNegative ? 3.0 * kQuarterPi : kQuarterPi;
    } else {
      angle = xNegative ? kPi : 0.0;
    }
    return yNegative ? -angle : angle;
  }
  if (std::isinf(y)) return yNegative ? -kHalfPi : kHalfPi;
  const int exponentGap = exponentField(y) - exponentField(x);
  double angle = 0.0;
  if (exponentGap > 60) {  // |y/x| > 2^60
    angle = kHalfPi + 0.5 * kPiLow;
    if (xNegative) return yNegative ? -angle : angle;
  } else if (xNegative && exponentGap < -60) {  // y/x is too small to move π
    angle = 0.0;
  } else {
    angle = arcTangent(std::abs(y / x));
  }
  if (!xNegative) return yNegative ? -angle : angle;
  const double fromPi = kPi - (angle - kPiLow);
  return yNegative ? -fromPi : fromPi;
}

double exponential(double x) noexcept {
  constexpr double kOverflow = 7.09782712893383973096e+02;
  constexpr double kUnderflow = -7.45133219101941108420e+02;
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  constexpr double kInverseLn2 = 1.44269504088896338700e+00;
  constexpr double kP1 = 1.66666666666666019037e-01;
  constexpr double kP2 = -2.77777777770155933842e-03;
  constexpr double kP3 = 6.61375632143793436117e-05;
  constexpr double kP4 = -1.65339022054652515390e-06;
  constexpr double kP5 = 4.13813679705723846039e-08;
  if (std::isnan(x)) return x + x;
  if (x > kOverflow) return kInfinity;
  if (x < kUnderflow) return 0.0;
  const uint32_t high = magnitudeHighWord(x);
  const bool negative = x < 0.0;
  double head = 0.0;
  double tail = 0.0;
  int k = 0;
  if (high > 0x3fd62e42) {    // |x| > ln2 / 2: x = k·ln2 + r, |r| <= ln2 / 2
    if (high < 0x3ff0a2b2) {  // |x| < 1.5·ln2
      head = negative ? x + kLn2High : x - kLn2High;
      tail = negative ? -kLn2Low : kLn2Low;
      k = negative ? -1 : 1;
    } else {
      k = static_cast<int>(kInverseLn2 * x + (negative ? -0.5 : 0.5));
      const auto multiple = static_cast<double>(k);
      head = x - multiple * kLn2High;  // exact: the high part of ln2 ends in zeros
      tail = multiple * kLn2Low;
    }
    x = head - tail;
  } else if (high < 0x3e300000) {  // |x| < 2^-28
    return 1.0 + x;
  }
  const double t = x * x;
  const double c = x - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
  if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
  const double y = 1.0 - ((tail - (x * c) / (2.0 - c)) - head);
  if (k >= -1021) return k == 1024 ? y * 2.0 * 0x1p1023 : y * powerOfTwo(k);
  return y * powerOfTwo(k + 1000) * 0x1p-1000;
}

double logarithm(double x) noexcept {
  // x = 2^k·(1 + f) with 1 + f in [√½, √2), and ln(1 + f) = 2s + s·R(s²)
  // with s = f / (2 + f).
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  constexpr double kLg1 = 6.666666666666735130e-01;
  constexpr double kLg2 = 3.999999999940941908e-01;
  constexpr double kLg3 = 2.857142874366239149e-01;
  constexpr double kLg4 = 2.222219843214978396e-01;
  constexpr double kLg5 = 1.818357216161805012e-01;
  constexpr double kLg6 = 1.531383769920937332e-01;
  constexpr double kLg7 = 1.479819860511658591e-01;
  if (std::isnan(x)) return x + x;
  if (x < 0.0) return kNaN;
  if (x == 0.0) return -kInfinity;
  if (std::isinf(x)) return x;
  int k = 0;
  auto high = static_cast<int32_t>(bitsOf(x) >> 32);
  if (high < 0x00100000) {  // subnormal
    k -= 54;
    x *= 0x1p54;
    high = static_cast<int32_t>(bitsOf(x) >> 32);
  }
  k += (high >> 20) - 1023;
  high &= 0x000fffff;
  int32_t i = (high + 0x95f64) & 0x100000;
  // x or x/2, whichever lies in [√½, √2).
  x = fromBits((bitsOf(x) & 0xffffffffULL) |
               (static_cast<uint64_t>(static_cast<uint32_t>(high | (i ^ 0x3ff00000))) << 32));
  k += i >> 20;
  const double f = x - 1.0;
  const auto dk = static_cast<double>(k);
  if ((0x000fffff & (2 + high)) < 3) {  // |f| < 2^-20
    if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2High + dk * kLn2Low;
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * kLn2High - ((r - dk * kLn2Low) - f);
  }
  const double s = f / (2.0 + f);
  const double z = s * s;
  i = high - 0x6147a;
  const double w = z * z;
  const int32_t j = 0x6b851 - high;
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  i |= j;
  const double r = t2 + t1;
  if (i > 0) {
    const double halfSquare = 0.5 * f * f;
    if (k == 0) return f - (halfSquare - s * (halfSquare + r));
    return dk * kLn2High - ((halfSquare - (s * (halfSquare + r) + dk * kLn2Low)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2High - ((s * (f - r) - dk * kLn2Low) - f);
}

double scaleByPowerOfTwo(double x, int exponent) noexcept {
  if (exponent > 1023) {
    x *= 0x1p1023;
    exponent -= 1023;
    if (exponent > 1023) {
      x *= 0x1p1023;
      exponent -= 1023;
      if (exponent > 1023) exponent = 1023;
    }
  } else if (exponent < -1022) {
    // Leave the final exponent below -53, so that a subnormal result is
    // rounded once.
    x *= 0x1p-1022 * 0x1p53;
    exponent += 1022 - 53;
    if (exponent < -1022) {
      x *= 0x1p-1022 * 0x1p53;
      exponent += 1022 - 53;
      if (exponent < -1022) exponent = -1022;
    }
  }
  return x * powerOfTwo(exponent);
}

double hypotenuse(double x, double y) noexcept {
  x = std::abs(x);
  y = std::abs(y);
  if (std::isinf(x) || std::isinf(y)) return kInfinity;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x < y) std::swap(x, y);
  if (y == 0.0) return x;
  // Beyond this gap y²'s contribution is below half of x's last place.
  if (exponentField(x) - exponentField(y) > 64) return x + y;
  double scale = 1.0;
  if (exponentField(x) > 0x3ff + 510) {
    scale = 0x1p700;
    x *= 0x1p-700;
    y *= 0x1p-700;
  } else if (exponentField(y) < 0x3ff - 450) {
    scale = 0x1p-700;
    x *= 0x1p700;
    y *= 0x1p700;
  }
  double xHigh = 0.0;
  double xLow = 0.0;
  double yHigh = 0.0;
  double yLow = 0.0;
  exactSquare(x, xHigh, xLow);
  exactSquare(y, yHigh, yLow);
  return scale * std::sqrt(yLow + xLow + yHigh + xHigh);
}

double floatingRemainder(double x, double y) noexcept {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (std::isinf(x) || y == 0.0) return kNaN;
  const double divisor = std::abs(y);
  double remainder = std::abs(x);
  if (remainder < divisor) return x;
  // Long division in binary: subtract divisor·2^k for falling k. Each step
  // subtracts from a remainder below twice the multiple, which is exact.
  double multiple = divisor;
  while (multiple * 2.0 <= remainder) multiple *= 2.0;
  while (multiple >= divisor) {
    if (remainder >= multiple) remainder -= multiple;
    multiple *= 0.5;
  }
  return x < 0.0 ? -remainder : remainder;
}

}  // namespace qelo
