// SPDX-License-Identifier: MIT
#include "elementary_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "angles.h"

// The reference is the C library's own maths, which the test program may link.

namespace qelo {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Doubles in the order of their bit patterns, so that neighbours differ by one.
int64_t orderedBits(double value) {
  int64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

// The number of doubles between `a` and `b`; 0 when both are NaN.
uint64_t unitsApart(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
  const int64_t x = orderedBits(a);
  const int64_t y = orderedBits(b);
  return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
               : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// `count` evenly spaced values over [low, high] and as many uniformly drawn.
std::vector<double> samples(double low, double high, int count) {
  std::vector<double> values;
  for (int i = 0; i <= count; ++i) values.push_back(low + (high - low) * i / count);
  std::mt19937_64 generator(20261214);
  std::uniform_real_distribution<double> draw(low, high);
  for (int i = 0; i < count; ++i) values.push_back(draw(generator));
  return values;
}

// The largest difference between `ours` and `reference` over `arguments`,
// reporting the argument where it occurs.
template <typename Ours, typename Reference>
uint64_t largestError(const std::vector<double>& arguments, Ours ours, Reference reference,
                      double& worstArgument) {
  uint64_t worst = 0;
  for (double x : arguments) {
    const uint64_t error = unitsApart(ours(x), reference(x));
    if (error > worst) {
      worst = error;
      worstArgument = x;
    }
  }
  return worst;
}

// MinGW-w64's sin and cos are the x87 instructions, whose reduction by a 66-bit pi
// leaves them far from the true value near multiples of pi: no reference there.
#ifdef _WIN32
constexpr const char* kNoTrigonometricReference =
    "MinGW-w64's sin and cos (x87 fsin, fcos) are no reference near multiples of pi";
#else
constexpr const char* kNoTrigonometricReference = nullptr;
#endif

TEST(ElementaryFunctions, SineAndCosineAreWithinOneUnitOverTheUsedAngles) {
  if (kNoTrigonometricReference != nullptr) GTEST_SKIP() << kNoTrigonometricReference;
  std::vector<double> angles = samples(-8.0 * kPi, 8.0 * kPi, 200000);
  const std::vector<double> wide = samples(-1.0e5, 1.0e5, 20000);
  angles.insert(angles.end(), wide.begin(), wide.end());
  // Near multiples of π/2 the reduction cancels most leading bits.
  for (int k = -2000; k <= 2000; ++k) {
    const double multiple = k * (kPi / 2.0);
    angles.push_back(multiple);
    angles.push_back(std::nextafter(multiple, kInfinity));
    angles.push_back(std::nextafter(multiple, -kInfinity));
  }
  double worstAngle = 0.0;
  EXPECT_LE(largestError(
                angles, [](double x) { return sineCosine(x).sine; },
                [](double x) { return std::sin(x); }, worstAngle),
            1u)
      << "sine at " << worstAngle;
  EXPECT_LE(largestError(
                angles, [](double x) { return sineCosine(x).cosine; },
                [](double x) { return std::cos(x); }, worstAngle),
            1u)
      << "cosine at " << worstAngle;
}

TEST(ElementaryFunctions, SineAndCosineKeepEdgeValues) {
  if (kNoTrigonometricReference != nullptr) GTEST_SKIP() << kNoTrigonometricReference;
  const double kEdges[] = {0.0, -0.0, 1e-300, -1e-20, 1e-9, kPi / 4.0, -kPi / 4.0, kPi, 2.0 * kPi};
  for (double x : kEdges) {
    SCOPED_TRACE(testing::Message() << "angle " << x);
    EXPECT_LE(unitsApart(sineCosine(x).sine, std::sin(x)), 1u);
    EXPECT_LE(unitsApart(sineCosine(x).cosine, std::cos(x)), 1u);
  }
  EXPECT_TRUE(sameBits(sineCosine(-0.0).sine, -0.0));
  // Far beyond the accurate range the values are still a sine and a cosine.
  for (double x : {2e6, -3e9, 1e19, -1e300, std::numeric_limits<double>::max()}) {
    SCOPED_TRACE(testing::Message() << "angle " << x);
    const SineCosine result = sineCosine(x);
    EXPECT_NEAR(result.sine * result.sine + result.cosine * result.cosine, 1.0, 1e-15);
  }
  for (double x : {kInfinity, -kInfinity, kNaN}) {
    EXPECT_TRUE(std::isnan(sineCosine(x).sine));
    EXPECT_TRUE(std::isnan(sineCosine(x).cosine));
  }
}

TEST(ElementaryFunctions, ArcTangentIsWithinOneUnitOverTheUsedPoints) {
  // Image offsets and orientation sums: both signs, many magnitudes.
  const std::vector<double> coordinates = samples(-700.0, 700.0, 700);
  std::vector<double> magnitudes = {1e-300, 1e-12, 1e-3, 0.37, 1.0, 3.0, 1e6, 1e15, 1e300};
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> exponent(-40.0, 40.0);
  for (int i = 0; i < 200; ++i) magnitudes.push_back(std::exp2(exponent(generator)));
  uint64_t worst = 0;
  double worstY = 0.0;
  double worstX = 0.0;
  auto check = [&](double y, double x) {
    const uint64_t error = unitsApart(arcTangent2(y, x), std::atan2(y, x));
    if (error > worst) {
      worst = error;
      worstY = y;
      worstX = x;
    }
  };
  for (double y : coordinates) {
    for (std::size_t i = 0; i < coordinates.size(); i += 3) check(y, coordinates[i]);
  }
  for (double y : magnitudes) {
    for (double x : magnitudes) {
      check(y, x);
      check(-y, x);
      check(y, -x);
      check(-y, -x);
    }
  }
  EXPECT_LE(worst, 1u) << "atan2(" << worstY << ", " << worstX << ")";
}

TEST(ElementaryFunctions, ArcTangentKeepsTheQuadrantsOfZerosAndInfinities) {
  const double kValues[] = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5, kInfinity, -kInfinity};
  for (double y : kValues) {
    for (double x : kValues) {
      SCOPED_TRACE(testing::Message() << "atan2(" << y << ", " << x << ")");
      const double expected = std::atan2(y, x);
      if (expected == 0.0) {
        EXPECT_TRUE(sameBits(arcTangent2(y, x), expected));
      } else {
        EXPECT_LE(unitsApart(arcTangent2(y, x), expected), 1u);
      }
    }
  }
  EXPECT_TRUE(std::isnan(arcTangent2(kNaN, 1.0)));
  EXPECT_TRUE(std::isnan(arcTangent2(1.0, kNaN)));
}

TEST(ElementaryFunctions, ExponentialIsWithinOneUnitEverywhere) {
  // The filters' Gaussian weights take arguments from about -50 to 0.
  std::vector<double> arguments = samples(-50.0, 1.0, 200000);
  const std::vector<double> wide = samples(-745.0, 709.7, 20000);
  arguments.insert(arguments.end(), wide.begin(), wide.end());
  double worstArgument = 0.0;
  EXPECT_LE(largestError(
                arguments, exponential, [](double x) { return std::exp(x); }, worstArgument),
            1u)
      << "exp at " << worstArgument;
}

TEST(ElementaryFunctions, ExponentialHandlesTheEdges) {
  const double kEdges[] = {
      0.0,    -0.0,   1e-20, -1e-20, 0.34657359027997264, 1.0397207708399179, 709.78,
      -708.5, -744.0, 1.0,   -1.0};
  for (double x : kEdges) {
    SCOPED_TRACE(testing::Message() << "exp(" << x << ")");
    EXPECT_LE(unitsApart(exponential(x), std::exp(x)), 1u);
  }
  EXPECT_EQ(exponential(710.0), kInfinity);
  EXPECT_EQ(exponential(kInfinity), kInfinity);
  EXPECT_TRUE(sameBits(exponential(-746.0), 0.0));
  EXPECT_TRUE(sameBits(exponential(-kInfinity), 0.0));
  EXPECT_TRUE(std::isnan(exponential(kNaN)));
}

TEST(ElementaryFunctions, LogarithmIsWithinOneUnitAndKeepsTheEdges) {
  // The image decoder's gamma takes logarithms of pixel values of every
  // magnitude; subnormals and values next to one take their own paths.
  std::vector<double> arguments = samples(0.5, 2.0, 100000);
  for (double scale : {1e-310, 1e-300, 1e-20, 1e-3, 1e3, 1e20, 1e300}) {
    for (double x : samples(1.0, 10.0, 5000)) arguments.push_back(x * scale);
  }
  for (double x : {1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1.0 + 1e-7, 2.0,
                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
    arguments.push_back(x);
  }
  double worstArgument = 0.0;
  EXPECT_LE(largestError(
                arguments, logarithm, [](double x) { return std::log(x); }, worstArgument),
            1u)
      << "log at " << worstArgument;
  EXPECT_EQ(logarithm(0.0), -kInfinity);
  EXPECT_EQ(logarithm(kInfinity), kInfinity);
  EXPECT_TRUE(std::isnan(logarithm(-1.0)));
  EXPECT_TRUE(std::isnan(logarithm(kNaN)));
}

TEST(ElementaryFunctions, ScalingByPowersOfTwoIsExact) {
  const double kValues[] = {1.0, -1.5, 0.1, 3e-320, 1.7e308, 0.0, -0.0, kInfinity};
  for (double x : kValues) {
    for (int exponent : {0, 1, -1, 100, -100, 1023, -1022, -1074, -1080, 1024, 2000, -2200}) {
      ASSERT_TRUE(sameBits(scaleByPowerOfTwo(x, exponent), std::ldexp(x, exponent)))
          << "ldexp(" << x << ", " << exponent << ")";
    }
  }
  EXPECT_TRUE(std::isnan(scaleByPowerOfTwo(kNaN, 3)));
}

TEST(ElementaryFunctions, HypotenuseIsWithinOneUnitAndNeverOverflows) {
  const std::vector<double> sides = samples(-700.0, 700.0, 500);
  uint64_t worst = 0;
  for (double x : sides) {
    for (std::size_t i = 0; i < sides.size(); i += 2) {
      worst = std::max(worst, unitsApart(hypotenuse(x, sides[i]), std::hypot(x, sides[i])));
    }
  }
  EXPECT_LE(worst, 1u);
  struct Case {
    double x;
    double y;
  };
  const Case kEdges[] = {{3.0, 4.0},       {0.0, 0.0},   {-0.0, 5.0},       {1e308, 1e308},
                         {1e-310, 3e-310}, {1e200, 1.0}, {-1e-200, 1e-200}, {0.1, 1e-30}};
  for (const Case& c : kEdges) {
    SCOPED_TRACE(testing::Message() << "hypot(" << c.x << ", " << c.y << ")");
    EXPECT_LE(unitsApart(hypotenuse(c.x, c.y), std::hypot(c.x, c.y)), 1u);
  }
  EXPECT_EQ(hypotenuse(kInfinity, kNaN), kInfinity);
  EXPECT_EQ(hypotenuse(kNaN, -kInfinity), kInfinity);
  EXPECT_TRUE(std::isnan(hypotenuse(kNaN, 1.0)));
}

TEST(ElementaryFunctions, RemainderIsExact) {
  std::vector<double> dividends = samples(-100.0, 100.0, 3000);
  const double kEdges[] = {0.0,    -0.0,    2.0 * kPi, -2.0 * kPi, 4.0 * kPi,
                           1e-300, -1e-320, 1e300,     -1e300,     std::nextafter(2.0 * kPi, 0.0)};
  dividends.insert(dividends.end(), std::begin(kEdges), std::end(kEdges));
  for (double divisor : {2.0 * kPi, -2.0 * kPi, 1.0, 0.3, 1e-310}) {
    for (double x : dividends) {
      ASSERT_TRUE(sameBits(floatingRemainder(x, divisor), std::fmod(x, divisor)))
          << "fmod(" << x << ", " << divisor << ")";
    }
  }
  EXPECT_TRUE(std::isnan(floatingRemainder(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(floatingRemainder(kInfinity, 1.0)));
  EXPECT_TRUE(std::isnan(floatingRemainder(kNaN, 1.0)));
  EXPECT_EQ(floatingRemainder(5.0, kInfinity), 5.0);
}

}  // namespace
}  // namespace qelo
