/* The image decoder, compiled into the tool itself: a process that converts
   one image then loads one shared library fewer.

   The decoder's only calls into the maths library are ldexp (for the
   exponent of a Radiance HDR pixel) and pow (for its gamma conversion to
   8 bits). Both are given their own versions here, so that the tool does not
   load the shared maths library for every image of any format. */
#include <math.h>
#include <stdint.h>
#include <string.h>

static double decoderScale(double value, int exponent);
static double decoderPower(double base, double exponent);

/* math.h is in already, so the macros rename only the decoder's calls. */
#define ldexp decoderScale
#define pow decoderPower
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#undef ldexp
#undef pow

static double fromBits(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

static uint64_t bitsOf(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

/* value · 2^exponent, exactly as ldexp: only the last product can round, and
   only when the result is subnormal. */
static double decoderScale(double value, int exponent) {
  if (exponent > 1023) {
    value *= 0x1p1023;
    exponent -= 1023;
    if (exponent > 1023) {
      value *= 0x1p1023;
      exponent -= 1023;
      if (exponent > 1023) exponent = 1023;
    }
  } else if (exponent < -1022) {
    /* Leave the final exponent below -53, so that a subnormal result is
       rounded once. */
    value *= 0x1p-1022 * 0x1p53;
    exponent += 1022 - 53;
    if (exponent < -1022) {
      value *= 0x1p-1022 * 0x1p53;
      exponent += 1022 - 53;
      if (exponent < -1022) exponent = -1022;
    }
  }
  return value * fromBits((uint64_t)(0x3ff + exponent) << 52);
}

/* The natural logarithm and the exponential below follow fdlibm's e_log.c and
   e_exp.c (their polynomials, reductions and order of operations), each
   within one unit in the last place.

     Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.

     Developed at SunPro, a Sun Microsystems, Inc. business.
     Permission to use, copy, modify, and distribute this
     software is freely granted, provided that this notice
     is preserved. */

static const double kLn2High = 6.93147180369123816490e-01; /* ends in zero bits */
static const double kLn2Low = 1.90821492927058770002e-10;

static uint32_t highWord(double value) { return (uint32_t)(bitsOf(value) >> 32); }

static double withHighWord(double value, uint32_t high) {
  return fromBits((bitsOf(value) & 0xffffffffULL) | ((uint64_t)high << 32));
}

/* ln x for a finite x > 0: x = 2^k · (1 + f), 1 + f in [√½, √2), and
   ln(1 + f) = 2s + s·R(s²) with s = f / (2 + f). */
static double decoderLogarithm(double x) {
  const double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01,
               kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01,
               kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
               kLg7 = 1.479819860511658591e-01;
  int k = 0;
  int32_t high = (int32_t)highWord(x);
  int32_t i, j;
  double f, s, z, w, t1, t2, r, halfSquare, dk;
  if (high < 0x00100000) { /* subnormal */
    k -= 54;
    x *= 0x1p54;
    high = (int32_t)highWord(x);
  }
  k += (high >> 20) - 1023;
  high &= 0x000fffff;
  i = (high + 0x95f64) & 0x100000;
  x = withHighWord(x, (uint32_t)(high | (i ^ 0x3ff00000))); /* x or x/2 */
  k += i >> 20;
  f = x - 1.0;
  dk = (double)k;
  if ((0x000fffff & (2 + high)) < 3) { /* |f| < 2^-20 */
    if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2High + dk * kLn2Low;
    r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * kLn2High - ((r - dk * kLn2Low) - f);
  }
  s = f / (2.0 + f);
  z = s * s;
  i = high - 0x6147a;
  w = z * z;
  j = 0x6b851 - high;
  t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  i |= j;
  r = t2 + t1;
  if (i > 0) {
    halfSquare = 0.5 * f * f;
    if (k == 0) return f - (halfSquare - s * (halfSquare + r));
    return dk * kLn2High - ((halfSquare - (s * (halfSquare + r) + dk * kLn2Low)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2High - ((s * (f - r) - dk * kLn2Low) - f);
}

/* e^t: t = k·ln 2 + r, |r| <= ln 2 / 2, e^r from a rational approximation. */
static double decoderExponential(double t) {
  const double kP1 = 1.66666666666666019037e-01, kP2 = -2.77777777770155933842e-03,
               kP3 = 6.61375632143793436117e-05, kP4 = -1.65339022054652515390e-06,
               kP5 = 4.13813679705723846039e-08;
  const double kInverseLn2 = 1.44269504088896338700e+00;
  int k;
  double head, tail, r, square, c;
  if (t > 709.8) return HUGE_VAL;
  if (t < -745.2) return 0.0;
  k = (int)(t * kInverseLn2 + (t < 0.0 ? -0.5 : 0.5));
  head = t - k * kLn2High; /* exact */
  tail = k * kLn2Low;
  r = head - tail;
  square = r * r;
  c = r - square * (kP1 + square * (kP2 + square * (kP3 + square * (kP4 + square * kP5))));
  if (k == 0) return 1.0 - ((r * c) / (c - 2.0) - r);
  return decoderScale(1.0 - ((tail - (r * c) / (2.0 - c)) - head), k);
}

/* base^exponent for the non-negative bases the decoder passes, in double
   precision for a result the decoder rounds to float. A negative base gives
   NaN. */
static double decoderPower(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (isnan(base) || isnan(exponent)) return base + exponent;
  if (base < 0.0) return NAN;
  if (base == 0.0) return exponent > 0.0 ? 0.0 : HUGE_VAL;
  if (isinf(base)) return exponent > 0.0 ? HUGE_VAL : 0.0;
  if (base == 1.0) return 1.0;
  return decoderExponential(exponent * decoderLogarithm(base));
}
