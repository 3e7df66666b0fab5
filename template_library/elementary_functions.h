// SPDX-License-Identifier: MIT
#pragma once
/// Elementary functions of our own, so that the library needs no shared maths
/// library at run time (loading one more library costs a process start more
/// than all of its calls). Each result is within about one unit in the last
/// place of the true value, computed in plain double arithmetic without
/// tables, so that it is the same on every x86-64 processor. Rounding to the
/// nearest integer is in rounding.h. The functions neither throw nor touch
/// memory, and say so, as the compiler knows it of the C library's maths
/// functions: a loop around a call is then optimised as well as before.

namespace qelo {

/// Sine and cosine of one angle.
struct SineCosine {
  double sine = 0.0;
  double cosine = 1.0;
};

/// Sine and cosine of `angle` in radians, reduced once for both. Accurate for
/// |angle| below 2^20·π/2 (about 1.6e6); larger angles are folded by the double
/// nearest 2π first, which costs accuracy. NaN for an infinite or NaN angle.
[[gnu::const]] SineCosine sineCosine(double angle) noexcept;

/// The angle of the point (x, y) from the positive x axis, in [-π, π], with the
/// signs of zeros and infinities treated as the C library's atan2 does.
[[gnu::const]] double arcTangent2(double y, double x) noexcept;

/// e raised to `x`: infinity above about 709.78, zero below about -745.13.
[[gnu::const]] double exponential(double x) noexcept;

/// sqrt(x² + y²) without overflow or underflow on the way; infinity when
/// either is infinite, even if the other is NaN.
[[gnu::const]] double hypotenuse(double x, double y) noexcept;

/// The natural logarithm of `x`: minus infinity at zero, NaN below zero,
/// infinity at infinity.
[[gnu::const]] double logarithm(double x) noexcept;

/// `x`·2^`exponent`, exactly as the C library's ldexp: only a subnormal
/// result is rounded, once.
[[gnu::const]] double scaleByPowerOfTwo(double x, int exponent) noexcept;

/// The exact remainder of `x` divided by `y`, rounded towards zero as the C
/// library's fmod: x - n·y with the sign of `x` and magnitude below |y|. NaN
/// when `x` is infinite or `y` is zero. The time grows with log2(|x / y|).
[[gnu::const]] double floatingRemainder(double x, double y) noexcept;

}  // namespace qelo
