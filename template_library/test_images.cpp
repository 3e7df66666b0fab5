// SPDX-License-Identifier: MIT
#include "test_images.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "angles.h"

namespace qelo::test {
namespace {

constexpr double kMeanGrey = 128.0;
constexpr double kAmplitude = 90.0;

uint8_t grey(double value) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

}  // namespace

void addUniformNoise(TestImage& image, double amplitude, Dice& dice) {
  for (uint8_t& pixel : image.pixels) {
    pixel = static_cast<uint8_t>(std::clamp(pixel + dice.uniform(-amplitude, amplitude), 0.0, 255.0));
  }
}

TestImage uniformImage(int width, int height, uint8_t value) {
  return {width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

TestImage noiseImage(int width, int height, unsigned seed) {
  TestImage image = uniformImage(width, height, 0);
  std::mt19937 generator(seed);
  for (uint8_t& pixel : image.pixels) pixel = static_cast<uint8_t>(generator() & 0xFFu);
  return image;
}

TestImage stripeImage(int width, int height, double period, double ridgeAngle) {
  TestImage image = uniformImage(width, height, 0);
  double acrossX = -std::sin(ridgeAngle);
  double acrossY = std::cos(ridgeAngle);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double phase = 2.0 * kPi * (x * acrossX + y * acrossY) / period;
      image.pixels[static_cast<std::size_t>(y) * width + x] = grey(kMeanGrey - kAmplitude * std::cos(phase));
    }
  }
  return image;
}

TestImage dislocationImage(int width, int height, double period, double ridgeAngle,
                           double centreX, double centreY, MinutiaType type) {
  TestImage image = uniformImage(width, height, 0);
  double alongX = std::cos(ridgeAngle);
  double alongY = std::sin(ridgeAngle);
  // Dark where the cosine is 1 makes the line starting at the centre a ridge
  // (an ending); the other sign makes it a valley, between two branches.
  double sign = type == MinutiaType::Ending ? -1.0 : 1.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double along = (x - centreX) * alongX + (y - centreY) * alongY;
      double across = -(x - centreX) * alongY + (y - centreY) * alongX;
      double phase = 2.0 * kPi * across / period + std::atan2(across, along);
      image.pixels[static_cast<std::size_t>(y) * width + x] =
          grey(kMeanGrey + sign * kAmplitude * std::cos(phase));
    }
  }
  return image;
}

}  // namespace qelo::test
