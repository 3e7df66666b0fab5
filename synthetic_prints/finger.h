// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synthetic_prints/continuous_phase.h"
#include "synthetic_prints/minutia.h"
#include "synthetic_prints/orientation_field.h"
#include "synthetic_prints/smooth_field.h"

namespace synth {

/// How clean a finger's impressions are: ridge sharpness, pressure, contrast, blur, noise,
/// distortion and dry patches all worsen from Good to Poor.
enum class Quality { Good, Moderate, Poor };

/// What to make: the seed fixes everything about the finger.
struct FingerSpec {
  std::uint64_t seed = 0;
  int width = 400;   ///< Pixels; also the size of every impression.
  int height = 500;  ///< Pixels.
  Quality quality = Quality::Good;
};

/// A point where the ridge phase winds once round: +1 or -1 turn.
struct Spiral {
  double x = 0.0;
  double y = 0.0;
  int turns = 1;
};

/// The finger's visible outline in its own frame: an ellipse.
struct FingerShape {
  double centreX = 0.0;
  double centreY = 0.0;
  double radiusX = 1.0;
  double radiusY = 1.0;
};

/// A master finger: ridge phase, minutiae and outline in the finger's own frame, which is
/// the frame of an impression taken without displacement or distortion.
struct Finger {
  FingerSpec fingerSpec;
  PatternClass pattern = PatternClass::Arch;
  std::vector<SingularPoint> singularPoints;
  /// Flow lines from the singular points along which the ridge phase folds (valleys).
  std::vector<std::vector<Point>> foldLines;
  FingerShape shape;
  SampledGrid continuousPhase;
  /// One spiral per minutia, in the same order as `minutiae`.
  std::vector<Spiral> spirals;
  std::vector<Minutia> minutiae;
};

/// Builds the finger that `fingerSpec` describes; the same description always gives the same
/// finger.
Finger makeFinger(const FingerSpec& fingerSpec);

/// The ridge signal at `count` points (x[i], y[i]) of the finger's frame into `signals[i]`:
/// cosine of the ridge phase, +1 on a ridge centre line, -1 on a valley centre line, and 0
/// exactly on a minutia.
void ridgeSignals(const Finger& finger, const double* x, const double* y, std::size_t count,
                  double* signals);

}  // namespace synth
