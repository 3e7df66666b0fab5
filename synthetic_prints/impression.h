// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "synthetic_prints/finger.h"
#include "synthetic_prints/minutia.h"

namespace synth {

/// Where an impression lies on the sensor relative to the finger's own frame.
enum class Placement {
  Canonical,  ///< The finger's own frame: no displacement or rotation, slight distortion.
  Varied,     ///< Random displacement, rotation and distortion, as a new touch would give.
};

/// Whether an impression moves and turns from the finger's frame, and how far at most.
struct ImpressionOptions {
  Placement placement = Placement::Varied;
  double maxRotationDegrees = 30.0;
  /// Largest displacement as a fraction of the image's width (x) and height (y).
  double maxShiftFraction = 0.2;
};

/// The rigid part of the mapping from the finger's frame to an impression: a rotation about
/// the frame's centre, then a shift. The impression's small elastic distortion comes on top.
struct Transform {
  double rotation = 0.0;  ///< Radians, counter-clockwise as the image is displayed.
  double shiftX = 0.0;    ///< Pixels.
  double shiftY = 0.0;    ///< Pixels, downwards.
  double centreX = 0.0;   ///< Centre of rotation in the finger's frame.
  double centreY = 0.0;

  /// Maps a point of the finger's frame into the impression.
  Point apply(Point fingerPoint) const;
  /// Maps a point of the impression back into the finger's frame.
  Point applyInverse(Point imagePoint) const;
  /// Maps a direction (radians, as in Minutia) of the finger's frame into the impression.
  double applyToDirection(double direction) const;
};

/// A grey image of one touch of a finger, with the minutiae visible in it.
struct Impression {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  ///< Row by row, 0 black, 255 white; ridges are dark.
  /// The finger's minutiae in this image's coordinates, distortion included; minutiae off
  /// the image or outside the visible finger area are left out.
  std::vector<Minutia> truth;
  Transform transform;
};

/// Renders one impression of `finger` with the finger's quality level. The same finger,
/// seed and options always give the same image.
Impression renderImpression(const Finger& finger, std::uint64_t impressionSeed,
                            const ImpressionOptions& options);

}  // namespace synth
