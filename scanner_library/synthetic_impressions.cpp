// SPDX-License-Identifier: MIT
#include "synthetic_impressions.h"

#include <algorithm>
#include <cstring>

#include "fingerprint_pattern.h"

namespace kryd {
namespace {

// Below this a picture holds too few ridges to be a fingertip; above it the first drawing
// of a finger takes longer than the default finger delay.
constexpr std::size_t kSmallestSyntheticSide = 64;
constexpr std::size_t kLargestSyntheticSide = 800;
// A scenario that keeps changing the image size would otherwise keep every finger made.
constexpr std::size_t kMostFingersKept = 16;

// A well-mixed 64-bit value from `value` (the finaliser of splitmix64), so that nearby ids
// and indices give unrelated seeds.
uint64_t mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// Touches of a decent optical scanner: some pressure and noise, the finger placed a little
// differently each time but mostly over the glass.
synth::ImpressionOptions touchOptions() {
  synth::ImpressionOptions options;
  options.placement = synth::Placement::Varied;
  options.maxRotationDegrees = 20.0;
  options.maxShiftFraction = 0.1;
  return options;
}

// Some seeds give a finger whose ridges fade into smooth blots over part of its area. A
// finger counts as sound when nearly every small window inside its outline crosses both a
// ridge and a valley centre.
constexpr double kSoundRidgedShare = 0.97;
constexpr int kSeedsTried = 8;

bool hasRidgesAllOver(const synth::Finger& finger) {
  const synth::FingerShape& shape = finger.shape;
  constexpr double kWindowStep = 16.0;
  constexpr double kInnerPart = 0.8;  // the blurred rim is left out
  int windows = 0;
  int ridged = 0;
  for (double y = shape.centreY - shape.radiusY; y <= shape.centreY + shape.radiusY;
       y += kWindowStep) {
    for (double x = shape.centreX - shape.radiusX; x <= shape.centreX + shape.radiusX;
         x += kWindowStep) {
      const double across = (x - shape.centreX) / shape.radiusX;
      const double along = (y - shape.centreY) / shape.radiusY;
      if (across * across + along * along > kInnerPart * kInnerPart) {
        continue;
      }
      constexpr int kSide = 7;  // samples 2 pixels apart across the window's centre
      double sampleX[kSide * kSide];
      double sampleY[kSide * kSide];
      double signals[kSide * kSide];
      for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
          sampleX[row * kSide + column] = x + 2 * (column - kSide / 2);
          sampleY[row * kSide + column] = y + 2 * (row - kSide / 2);
        }
      }
      synth::ridgeSignals(finger, sampleX, sampleY, kSide * kSide, signals);
      const auto [lowest, highest] = std::minmax_element(signals, signals + kSide * kSide);
      ++windows;
      ridged += *lowest < -0.5 && *highest > 0.5 ? 1 : 0;
    }
  }
  return windows == 0 || ridged >= kSoundRidgedShare * windows;
}

}  // namespace

uint64_t fingerSeed(int32_t scannerId, uint64_t fingerIndex) {
  const auto id = static_cast<uint64_t>(static_cast<uint32_t>(scannerId));
  return mix(mix(id) ^ fingerIndex);
}

bool drawsSyntheticImpression(std::size_t width, std::size_t height) {
  return width >= kSmallestSyntheticSide && height >= kSmallestSyntheticSide &&
         width <= kLargestSyntheticSide && height <= kLargestSyntheticSide;
}

void SyntheticImpressions::draw(uint8_t* pixels, std::size_t width, std::size_t height,
                                int32_t scannerId, uint64_t captureNumber) {
  if (!drawsSyntheticImpression(width, height)) {
    drawFingerprint(pixels, width, height, captureNumber);
    return;
  }
  const synth::Impression touch = impression(width, height, scannerId, captureNumber);
  std::memcpy(pixels, touch.pixels.data(), width * height);
}

synth::Impression SyntheticImpressions::impression(std::size_t width, std::size_t height,
                                                   int32_t scannerId, uint64_t captureNumber) {
  const uint64_t seed = fingerSeed(scannerId, captureNumber % kFingersPerScanner);
  const std::shared_ptr<const synth::Finger> touched =
      finger(seed, static_cast<int>(width), static_cast<int>(height));
  return synth::renderImpression(*touched, captureNumber, touchOptions());
}

std::shared_ptr<const synth::Finger> SyntheticImpressions::finger(uint64_t seed, int width,
                                                                   int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto key = std::make_tuple(seed, width, height);
  const auto found = fingers_.find(key);
  if (found != fingers_.end()) {
    return found->second;
  }
  if (fingers_.size() >= kMostFingersKept) {
    fingers_.clear();
  }
  synth::FingerSpec fingerSpec;
  fingerSpec.width = width;
  fingerSpec.height = height;
  fingerSpec.quality = synth::Quality::Moderate;
  // The seeds after `seed` stand in for a finger that came out unsound, so that every
  // finger looks like one; the last is kept whatever it looks like.
  std::shared_ptr<const synth::Finger> made;
  for (int attempt = 0; attempt < kSeedsTried; ++attempt) {
    fingerSpec.seed = mix(seed + static_cast<uint64_t>(attempt));
    made = std::make_shared<const synth::Finger>(synth::makeFinger(fingerSpec));
    if (hasRidgesAllOver(*made)) {
      break;
    }
  }
  fingers_.emplace(key, made);
  return made;
}

}  // namespace kryd
