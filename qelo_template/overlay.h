// SPDX-License-Identifier: MIT
#pragma once
/// Pictures of a record's minutiae drawn over the fingerprint image.

#include <cstdint>
#include <string>
#include <vector>

#include "minutia.h"

namespace qelo_template {

/// An 8-bit RGB picture, rows top first, three bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  /// Sets the pixel at (x, y) to `colour`; points outside are ignored.
  void set(int x, int y, const uint8_t (&colour)[3]);
};

/// A grey picture, rows top first, one byte a pixel.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

/// Colours of the two kinds of minutiae and of any of the reserved kind.
constexpr uint8_t kEndingColour[3] = {230, 30, 30};
constexpr uint8_t kBifurcationColour[3] = {20, 90, 235};
constexpr uint8_t kOtherColour[3] = {230, 160, 0};

/// The largest overlay drawn: 100 million pixels, 300 MB.
constexpr double kMaximumOverlayPixels = 1e8;

/// Returns `image` enlarged `scale` times, in colour, with each minutia of
/// `view` drawn on it (endings as circles, bifurcations as squares, each
/// with a line in its direction) and a legend in a white band below. Minutiae
/// lie where the record puts them in image pixels; those beyond the image are
/// cut off. Throws std::runtime_error when the picture would be larger than
/// kMaximumOverlayPixels.
RgbImage drawOverlay(const GreyImage& image, const qelo::FingerView& view, int scale);

/// Reads an image file as grey (its first channel) as qelo-cli reads it, by
/// decoders that hold up against damaged and hostile files; throws
/// std::runtime_error naming the path when it cannot.
GreyImage readGreyImage(const std::string& path);

/// Writes `image` as a PNG file; throws std::runtime_error naming the path
/// when it cannot.
void writePng(const std::string& path, const RgbImage& image);

}  // namespace qelo_template
