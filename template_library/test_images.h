// SPDX-License-Identifier: MIT
#pragma once
/// Fingerprint-like pictures drawn for tests, with known minutiae.

#include <cstdint>
#include <vector>

#include "minutia.h"
#include "test_dice.h"

namespace qelo::test {

/// A grey picture, `width` pixels a row, rows top to bottom, 0 black.
struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

/// Every pixel `value`.
TestImage uniformImage(int width, int height, uint8_t value);

/// Uniform random grey values, the same for the same seed.
TestImage noiseImage(int width, int height, unsigned seed);

/// Adds to every pixel a value drawn uniformly from [-amplitude, amplitude]
/// by `dice`, clamped to the grey range.
void addUniformNoise(TestImage& image, double amplitude, Dice& dice);

/// Parallel dark ridges `period` pixels apart running in direction
/// `ridgeAngle` (radians, image coordinates, y downwards).
TestImage stripeImage(int width, int height, double period, double ridgeAngle);

/// Parallel ridges running in direction `ridgeAngle` (radians, image
/// coordinates) with one extra ridge (`type` Ending) or one extra valley
/// (`type` Bifurcation) starting at (centreX, centreY) and running in that
/// direction: a ridge ending or a fork there whose minutia points along
/// `ridgeAngle`.
TestImage dislocationImage(int width, int height, double period, double ridgeAngle,
                           double centreX, double centreY, MinutiaType type);

}  // namespace qelo::test
