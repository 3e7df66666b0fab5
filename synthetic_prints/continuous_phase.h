// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

#include "synthetic_prints/orientation_field.h"
#include "synthetic_prints/smooth_field.h"

namespace synth {

/// A position in pixels, x to the right and y downwards.
struct Point {
  double x = 0.0;
  double y = 0.0;
};

/// The smooth part of a ridge phase: a function whose gradient follows the ridge normal at
/// the local ridge frequency wherever that is consistent. A flow line leaves each singular
/// point inside the grid; across it the ridge normal changes sign, so the phase folds there
/// (it is even across the line) and must sit on a valley centre to stay smooth in the image.
class ContinuousPhase {
 public:
  /// Sets up the least-squares problem on `grid` (whose values are ignored) for the flow
  /// `field` (also given sampled, `flow`) with ridge periods `period` (pixels, sampled on
  /// any grid).
  ContinuousPhase(const OrientationField& field, const SampledOrientation& flow,
                  const SampledGrid& period, SampledGrid grid);

  /// Starts the phase from a solution on another (usually coarser) grid.
  void initialize(const SampledGrid& other);
  /// Improves the phase by at most `maxIterations` steps of conjugate gradients, starting
  /// from its current values. `fixedValues` is empty, or holds a value for every node of
  /// every fold line (in the order of `foldNodes()`) that the solution must take there.
  void solve(const std::vector<std::vector<double>>& fixedValues, int maxIterations);

  /// The phase, sampled on the grid.
  const SampledGrid& phase() const { return phase_; }
  /// Grid nodes along each fold line, ordered from its singular point outwards.
  const std::vector<std::vector<int>>& foldNodes() const { return foldNodes_; }
  /// The traced fold lines, one point per pixel of length.
  const std::vector<std::vector<Point>>& foldLines() const { return foldLines_; }

 private:
  void traceFoldLines(const OrientationField& field);
  // Follows the flow from the end of `line` in `direction` until it leaves the grid or
  // meets a singular point not yet `joined`.
  void traceFrom(const OrientationField& field, double direction, std::vector<Point>& line,
                 std::vector<bool>& joined) const;
  void fillNormalSigns(const SampledOrientation& flow, const SampledGrid& period);
  void setEdgeTargets();

  SampledGrid phase_;
  std::vector<std::vector<Point>> foldLines_;
  std::vector<std::vector<int>> foldNodes_;
  std::vector<char> onFold_;
  std::vector<double> normalX_, normalY_;  // signed normal times wavenumber; set-up only
  // Weight of the edge from node i to its right (east) and lower (south) neighbour, at
  // index margin_ + i: a zero margin of one row and one node lies on each side.
  std::size_t margin_ = 0;
  std::vector<double> eastWeight_, southWeight_;
  // The normal equations of the phase: their diagonal, and their right side before the
  // fixed nodes are taken out.
  std::vector<double> diagonal_, rightSide_;
};

}  // namespace synth
