// SPDX-License-Identifier: MIT
#include "extractor.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "hole_filling.h"
#include "image_edges.h"
#include "minutia_detection.h"
#include "normalization.h"
#include "orientation_field.h"
#include "ridge_breaks.h"
#include "ridge_enhancement.h"
#include "ridge_frequency.h"
#include "rounding.h"
#include "segmentation.h"
#include "thinning.h"

namespace qelo {
namespace {

// A finger area of this share of the image or more counts as fully present.
constexpr double kFullAreaShare = 0.4;
// Enclosed valley patches up to this many pixels are pores, specks or bits of
// a crease inside a ridge rather than valleys.
constexpr int kLargestHole = 30;
// Where pores and grain make the ridge period be measured by autocorrelation,
// the enhancement is tuned to this share of it, and smooths further along the
// ridges: on such prints that keeps the narrow valleys between pores open and
// joins the dotted ridges best (measured on grainy sensors and on noisy,
// blurred, rescaled and re-toned copies of them; applied to every print, the
// longer smoothing matched worse on the smooth ones).
constexpr float kTunedShareOfPeriod = 0.88f;

uint8_t fingerQuality(const OrientationField& field, const Segmentation& segmentation) {
  double claritySum = 0.0;
  int blocks = 0;
  for (std::size_t i = 0; i < segmentation.foreground.values.size(); ++i) {
    if (!segmentation.foreground.values[i]) continue;
    claritySum += std::clamp((field.coherence.values[i] - 0.15) / 0.55, 0.0, 1.0);
    ++blocks;
  }
  if (blocks == 0) return 0;
  double share = static_cast<double>(blocks) / static_cast<double>(segmentation.foreground.values.size());
  double quality = 100.0 * (claritySum / blocks) * std::min(1.0, share / kFullAreaShare);
  return static_cast<uint8_t>(roundToInt(std::clamp(quality, 0.0, 100.0)));
}

// The extraction; the coarse field too when `coarseField` is given.
FingerView extract(const uint8_t* pixels, int width, int height, CoarseField* coarseField) {
  FingerView view;
  if (!isAcceptableImage(pixels, width, height)) return view;
  view.width = width;
  view.height = height;
  // Sensor lines go before anything reads the image: the segmentation would
  // take their contrast for ridges and the enhancement draw a ridge along them.
  std::vector<uint8_t> repaired;
  const EdgeLines sensorLines = findSensorEdgeLines(pixels, width, height);
  if (sensorLines.any()) {
    repaired = withEdgeLinesMirrored(pixels, width, height, sensorLines);
    pixels = repaired.data();
  }
  PaddedImage normalized = normalizeContrast(pixels, width, height);
  OrientationField field = estimateOrientation(normalized);
  Segmentation segmentation =
      segmentForeground(pixels, width, height, field.coherence, normalized);
  if (std::none_of(segmentation.interior.values.begin(), segmentation.interior.values.end(),
                   [](uint8_t value) { return value != 0; })) {
    return view;
  }
  if (coarseField != nullptr) *coarseField = summariseField(field, segmentation.foreground);
  view.quality = fingerQuality(field, segmentation);
  RidgePeriod measured = estimateRidgePeriod(normalized, field, segmentation.foreground);
  Grid<float>& period = measured.period;
  if (measured.byAutocorrelation) {
    for (float& value : period.values) {
      value = std::max(kMinimumRidgePeriod, value * kTunedShareOfPeriod);
    }
  }
  RidgeResponse response;
  BinaryImage ridges = enhanceRidges(
      normalized, field, period, segmentation.foreground,
      measured.byAutocorrelation ? AlongRidgeSmoothing::Long : AlongRidgeSmoothing::Standard,
      &response);
  // The largest plane goes before the later stages ask for memory, so that
  // they reuse its pages instead of touching new ones.
  decltype(normalized.values)().swap(normalized.values);
  fillSmallHoles(ridges, kLargestHole);
  thinRidges(ridges);
  // On the thinned ridges, where a faint link across the flow is one pixel
  // wide: cut on the binary image, its whole width would have to go.
  breakWeakRidges(ridges, response, field, segmentation.interior);
  decltype(response.values)().swap(response.values);
  view.minutiae = detectMinutiae(std::move(ridges), field, segmentation);
  return view;
}

}  // namespace

bool isAcceptableImage(const uint8_t* pixels, int width, int height) {
  return pixels != nullptr && width >= kMinimumImageSide && height >= kMinimumImageSide &&
         width <= kMaximumImageSide && height <= kMaximumImageSide;
}

FingerView extractMinutiae(const uint8_t* pixels, int width, int height) {
  return extract(pixels, width, height, nullptr);
}

Extraction extractMinutiaeAndField(const uint8_t* pixels, int width, int height) {
  Extraction extraction;
  extraction.view = extract(pixels, width, height, &extraction.field);
  return extraction;
}

}  // namespace qelo
