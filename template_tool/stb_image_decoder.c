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

/* The natural logarithm of a finite x > 0, within a few units in the last
   place: x = m · 2^e with m in [√½, √2), and ln m = 2·atanh(f) with
   f = (m - 1) / (m + 1), |f| < 0.172, summed as the odd series in f. */
static double decoderLogarithm(double x) {
  static const double kInverseOdd[] = {1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,
                                       1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0,
                                       1.0 / 21.0, 1.0 / 23.0, 1.0 / 25.0};
  const int kTerms = (int)(sizeof kInverseOdd / sizeof kInverseOdd[0]);
  const double kLn2High = 6.93147180369123816490e-01; /* ends in zero bits */
  const double kLn2Low = 1.90821492927058770002e-10;
  int exponent = 0;
  uint64_t bits = bitsOf(x);
  double mantissa, f, fSquared, series, logMantissa;
  int i;
  if ((bits >> 52) == 0) { /* subnormal */
    x *= 0x1p54;
    bits = bitsOf(x);
    exponent = -54;
  }
  exponent += (int)(bits >> 52) - 1023;
  mantissa = fromBits((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  if (mantissa > 1.4142135623730951) {
    mantissa *= 0.5;
    ++exponent;
  }
  f = (mantissa - 1.0) / (mantissa + 1.0);
  fSquared = f * f;
  series = kInverseOdd[kTerms - 1];
  for (i = kTerms - 2; i >= 0; --i) series = series * fSquared + kInverseOdd[i];
  logMantissa = 2.0 * f * series;
  return exponent * kLn2High + (exponent * kLn2Low + logMantissa);
}

/* e^t within a few units in the last place: t = k·ln 2 + r, |r| <= ln 2 / 2,
   e^r by its first sixteen Taylor terms (the rest add less than 2^-70). */
static double decoderExponential(double t) {
  /* Reciprocals, so that the sum needs no division: an image has a million
     pixels. */
  static const double kInverse[] = {1.0,        1.0 / 2.0,  1.0 / 3.0,  1.0 / 4.0,
                                    1.0 / 5.0,  1.0 / 6.0,  1.0 / 7.0,  1.0 / 8.0,
                                    1.0 / 9.0,  1.0 / 10.0, 1.0 / 11.0, 1.0 / 12.0,
                                    1.0 / 13.0, 1.0 / 14.0, 1.0 / 15.0, 1.0 / 16.0};
  const int kTerms = (int)(sizeof kInverse / sizeof kInverse[0]);
  const double kLn2High = 6.93147180369123816490e-01;
  const double kLn2Low = 1.90821492927058770002e-10;
  const double kInverseLn2 = 1.44269504088896338700e+00;
  int k, i;
  double r, sum;
  if (t > 709.8) return HUGE_VAL;
  if (t < -745.2) return 0.0;
  k = (int)(t * kInverseLn2 + (t < 0.0 ? -0.5 : 0.5));
  r = (t - k * kLn2High) - k * kLn2Low;
  /* 1 + r(1 + r/2(1 + r/3(...))) */
  sum = 1.0;
  for (i = kTerms - 1; i >= 0; --i) sum = 1.0 + sum * r * kInverse[i];
  return decoderScale(sum, k);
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
