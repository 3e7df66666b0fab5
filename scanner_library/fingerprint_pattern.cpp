// SPDX-License-Identifier: MIT
#include "fingerprint_pattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace kryd {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Ridges are grown on a grid of half the image's resolution and then enlarged, which keeps
// the oriented filtering cheap enough for debug and sanitizer builds.
constexpr std::size_t kGridStep = 2;
constexpr int kOrientationBins = 32;
constexpr int kKernelRadius = 4;
constexpr int kKernelSide = 2 * kKernelRadius + 1;
constexpr int kGrowthRounds = 6;

using Kernel = std::array<float, kKernelSide * kKernelSide>;

// Where the finger lies and how its ridges run, in image pixels.
struct FingerLayout {
  double centerX = 0;
  double centerY = 0;
  double halfWidth = 1;
  double halfHeight = 1;
  double coreX = 0;
  double coreY = 0;
  double deltaX = 0;
  double deltaY = 0;
  double baseAngle = 0;
  double ridgePeriod = 9;
};

FingerLayout chooseLayout(std::size_t width, std::size_t height, std::mt19937_64& random) {
  auto jitter = [&random](double spread) {
    return std::uniform_real_distribution<double>(-spread, spread)(random);
  };
  const auto w = static_cast<double>(width);
  const auto h = static_cast<double>(height);
  FingerLayout layout;
  layout.centerX = w * (0.5 + jitter(0.04));
  layout.centerY = h * (0.45 + jitter(0.04));
  layout.halfWidth = w * (0.40 + jitter(0.03));
  layout.halfHeight = h * (0.42 + jitter(0.03));
  layout.coreX = layout.centerX + w * jitter(0.08);
  layout.coreY = h * (0.40 + jitter(0.06));
  // The delta sits below the core and to one side, as in a loop.
  const double side = random() % 2 == 0 ? -1.0 : 1.0;
  layout.deltaX = layout.coreX + side * w * (0.22 + jitter(0.05));
  layout.deltaY = layout.coreY + h * (0.30 + jitter(0.05));
  layout.baseAngle = jitter(0.15);
  layout.ridgePeriod = 9.0 + jitter(0.6);
  return layout;
}

// Ridge direction at (x, y) from the core and the delta (the zero-pole model).
double ridgeAngle(const FingerLayout& layout, double x, double y) {
  return layout.baseAngle + 0.5 * (std::atan2(y - layout.coreY, x - layout.coreX) -
                                   std::atan2(y - layout.deltaY, x - layout.deltaX));
}

// How much of the finger touches the glass at (x, y): 1 inside, 0 outside, soft at the rim.
// The tip is half an ellipse; below its middle the sides run straight down to the edge.
double fingerContact(const FingerLayout& layout, double x, double y) {
  const double dx = (x - layout.centerX) / layout.halfWidth;
  const double dy = std::max(0.0, (layout.centerY - y) / layout.halfHeight);
  const double radius = std::sqrt(dx * dx + dy * dy);
  return std::clamp((1.0 - radius) / 0.08, 0.0, 1.0);
}

// Even Gabor kernels at grid resolution, one per ridge direction bin, without a mean.
std::vector<Kernel> makeKernels(double gridPeriod) {
  std::vector<Kernel> kernels(kOrientationBins);
  const double sigma = gridPeriod * 0.45;
  for (int bin = 0; bin < kOrientationBins; ++bin) {
    const double normal = kPi * bin / kOrientationBins + kPi / 2;
    Kernel& kernel = kernels[static_cast<std::size_t>(bin)];
    double sum = 0;
    for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
      for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx) {
        const double across = dx * std::cos(normal) + dy * std::sin(normal);
        const double value = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) *
                             std::cos(2 * kPi * across / gridPeriod);
        kernel[static_cast<std::size_t>((dy + kKernelRadius) * kKernelSide + dx + kKernelRadius)] =
            static_cast<float>(value);
        sum += value;
      }
    }
    for (float& value : kernel) {
      value -= static_cast<float>(sum / (kKernelSide * kKernelSide));
    }
  }
  return kernels;
}

// A ridge field on a coarse grid, grown from noise by repeated filtering along the flow.
class RidgeGrid {
 public:
  RidgeGrid(std::size_t width, std::size_t height, const FingerLayout& layout,
            std::mt19937_64& random)
      : width_((width + kGridStep - 1) / kGridStep),
        height_((height + kGridStep - 1) / kGridStep),
        values_(width_ * height_),
        bins_(width_ * height_) {
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::size_t y = 0; y < height_; ++y) {
      for (std::size_t x = 0; x < width_; ++x) {
        const double angle = ridgeAngle(layout, static_cast<double>(x * kGridStep),
                                        static_cast<double>(y * kGridStep));
        double turns = angle / kPi;
        turns -= std::floor(turns);
        bins_[y * width_ + x] = static_cast<uint8_t>(
            static_cast<int>(std::lround(turns * kOrientationBins)) % kOrientationBins);
        values_[y * width_ + x] = noise(random);
      }
    }
  }

  void grow(const std::vector<Kernel>& kernels) {
    std::vector<float> next(values_.size());
    for (int round = 0; round < kGrowthRounds; ++round) {
      double sumOfSquares = 0;
      for (std::size_t y = 0; y < height_; ++y) {
        for (std::size_t x = 0; x < width_; ++x) {
          const float value = filterAt(kernels[bins_[y * width_ + x]], x, y);
          next[y * width_ + x] = value;
          sumOfSquares += static_cast<double>(value) * value;
        }
      }
      const double rms = std::sqrt(sumOfSquares / static_cast<double>(next.size())) + 1e-9;
      for (std::size_t index = 0; index < next.size(); ++index) {
        values_[index] = static_cast<float>(std::clamp(2.0 * next[index] / rms, -1.0, 1.0));
      }
    }
  }

  // The ridge value at image pixel (x, y), between -1 (ridge) and 1 (valley).
  double at(std::size_t x, std::size_t y) const {
    const double gridX = static_cast<double>(x) / kGridStep;
    const double gridY = static_cast<double>(y) / kGridStep;
    const std::size_t left = std::min(static_cast<std::size_t>(gridX), width_ - 1);
    const std::size_t top = std::min(static_cast<std::size_t>(gridY), height_ - 1);
    const std::size_t right = std::min(left + 1, width_ - 1);
    const std::size_t bottom = std::min(top + 1, height_ - 1);
    const double fx = gridX - static_cast<double>(left);
    const double fy = gridY - static_cast<double>(top);
    const double upper =
        values_[top * width_ + left] * (1 - fx) + values_[top * width_ + right] * fx;
    const double lower =
        values_[bottom * width_ + left] * (1 - fx) + values_[bottom * width_ + right] * fx;
    return upper * (1 - fy) + lower * fy;
  }

 private:
  float filterAt(const Kernel& kernel, std::size_t x, std::size_t y) const {
    float sum = 0;
    for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
      const std::size_t row = clampedIndex(y, dy, height_);
      const float* kernelRow =
          &kernel[static_cast<std::size_t>((dy + kKernelRadius) * kKernelSide)];
      for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx) {
        sum += kernelRow[dx + kKernelRadius] * values_[row * width_ + clampedIndex(x, dx, width_)];
      }
    }
    return sum;
  }

  static std::size_t clampedIndex(std::size_t base, int offset, std::size_t size) {
    const auto index = static_cast<long long>(base) + offset;
    return static_cast<std::size_t>(
        std::clamp<long long>(index, 0, static_cast<long long>(size) - 1));
  }

  std::size_t width_;
  std::size_t height_;
  std::vector<float> values_;
  std::vector<uint8_t> bins_;
};

uint8_t toGrey(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

void drawFingerprint(uint8_t* pixels, std::size_t width, std::size_t height, uint64_t variant) {
  if (width == 0 || height == 0) {
    return;
  }
  std::mt19937_64 random(variant * 0x9E3779B97F4A7C15ull + 0x5DEECE66Dull);
  const FingerLayout layout = chooseLayout(width, height, random);
  RidgeGrid ridges(width, height, layout, random);
  ridges.grow(makeKernels(layout.ridgePeriod / kGridStep));

  std::normal_distribution<double> noise(0.0, 6.0);
  constexpr double kBackground = 236;
  constexpr double kRidgeDepth = 150;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const double contact = fingerContact(layout, static_cast<double>(x), static_cast<double>(y));
      // Valleys stay close to the background; ridges darken with the finger's pressure.
      const double darkness = contact * kRidgeDepth * (1 - ridges.at(x, y)) * 0.5;
      pixels[y * width + x] = toGrey(kBackground - 20 * contact - darkness + noise(random));
    }
  }
}

}  // namespace kryd
