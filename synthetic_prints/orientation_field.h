// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "synthetic_prints/random.h"
#include "synthetic_prints/smooth_field.h"

namespace synth {

/// The ridge pattern of a finger, which fixes its cores and deltas.
enum class PatternClass { Arch, TentedArch, LeftLoop, RightLoop, Whorl };

/// Kind of a singular point (see SingularPoint).
enum class SingularKind { Core, Delta };

/// A point where the ridge flow turns: a core (loop centre) or a delta (triradius).
struct SingularPoint {
  double x = 0.0;
  double y = 0.0;
  SingularKind kind = SingularKind::Core;
};

/// Ridge flow of a finger: the zero-pole model (each core turns the flow by +1/2 turn
/// around it, each delta by -1/2) plus a smooth perturbation. Close to a core the flow
/// turns into nested hairpins round the core's axis (or, for a whorl's two cores, nested
/// rings round the segment joining them), which ridges of even spacing can follow. Angles are
/// in radians in image coordinates (atan2(dy, dx) with y down) and only meaningful modulo pi.
class OrientationField {
 public:
  OrientationField(std::vector<SingularPoint> singularPoints, double baseAngle,
                   SmoothField perturbation, double perturbationAmplitude);

  /// Ridge tangent angle at (x, y).
  double angleAt(double x, double y) const;
  /// Zero-pole angle at (x, y) leaving out singular point `skipped` (used to find the
  /// directions in which flow lines leave that point).
  double angleWithout(std::size_t skipped, double x, double y) const;
  const std::vector<SingularPoint>& singularPoints() const { return singularPoints_; }
  /// The other core of a whorl, joined to core `index` by a straight flow line; the number
  /// of singular points if it has none.
  std::size_t partnerOf(std::size_t index) const;

 private:
  // The line a core's innermost ridges bend round: from the core along its axis (open at
  // the far end, a loop), or to the other core of a whorl.
  struct Spine {
    double startX, startY, endX, endY;
    bool openEnd;
  };
  std::vector<SingularPoint> singularPoints_;
  std::vector<Spine> spines_;
  std::vector<std::size_t> partners_;
  std::vector<double> axes_;  // a loop core's axis; NaN for other points
  double baseAngle_;
  SmoothField perturbation_;
  double perturbationAmplitude_;
};

/// An orientation field sampled on a grid as doubled-angle vectors (cos 2a, sin 2a), which
/// interpolate smoothly where angles wrap; cheap to read many times. Near singular points,
/// where the flow turns too fast to interpolate, it asks the field itself. The field must
/// outlive it.
class SampledOrientation {
 public:
  /// Samples `field` every `spacing` pixels over [originX, originX + width] x
  /// [originY, originY + height].
  SampledOrientation(const OrientationField& field, double originX, double originY, double width,
                     double height, double spacing);
  /// Ridge tangent angle (radians, modulo pi) at (x, y).
  double angleAt(double x, double y) const;

 private:
  const OrientationField& field_;
  SampledGrid cosine_, sine_;
};

/// Chooses singular points for `pattern` on a finger of the given size and builds its flow.
OrientationField makeOrientationField(PatternClass pattern, double width, double height,
                                      Random& random);

}  // namespace synth
