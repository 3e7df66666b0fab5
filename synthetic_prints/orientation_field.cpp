// SPDX-License-Identifier: MIT
#include "synthetic_prints/orientation_field.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "synthetic_prints/angles.h"

namespace synth {

namespace {

// Reach of the nested-hairpin flow round a core's spine (pixels, about five ridge periods).
constexpr double kSpineReach = 45.0;
// Length of a loop core's spine along its axis (pixels).
constexpr double kLoopSpineLength = 70.0;
// Share of the straightened turn round a loop's core (0 is the plain zero-pole model).
constexpr double kLoopStraightening = 0.8;
// Within this many grid spacings of a singular point a sampled flow is not trusted.
constexpr double kExactReach = 4.0;

// How far the flow has turned at `offset` radians round a loop's core, counted from its
// axis. The plain model turns evenly (offset / 2), which bends the ridges beside the core
// into parabolas that crowd towards it; real loops keep their ridges parallel to the axis
// there and turn them round the head. Same half turn in all, and smooth across the back.
double loopTurn(double offset) {
  const double wrapped = std::remainder(offset, 2.0 * kPi);
  const double fraction = wrapped / kPi;
  return (1.0 - kLoopStraightening) * 0.5 * wrapped +
         kLoopStraightening * 0.5 * kPi * fraction * fraction * fraction;
}

}  // namespace

OrientationField::OrientationField(std::vector<SingularPoint> singularPoints, double baseAngle,
                                   SmoothField perturbation, double perturbationAmplitude)
    : singularPoints_(std::move(singularPoints)),
      baseAngle_(baseAngle),
      perturbation_(std::move(perturbation)),
      perturbationAmplitude_(perturbationAmplitude) {
  std::vector<std::size_t> cores;
  for (std::size_t index = 0; index < singularPoints_.size(); ++index) {
    if (singularPoints_[index].kind == SingularKind::Core) cores.push_back(index);
  }
  partners_.assign(singularPoints_.size(), singularPoints_.size());
  axes_.assign(singularPoints_.size(), std::nan(""));
  if (cores.size() == 2) {
    // A whorl: ridges nest round the segment joining its two cores.
    const SingularPoint& first = singularPoints_[cores[0]];
    const SingularPoint& second = singularPoints_[cores[1]];
    spines_.push_back({first.x, first.y, second.x, second.y, false});
    partners_[cores[0]] = cores[1];
    partners_[cores[1]] = cores[0];
    return;
  }
  for (const std::size_t index : cores) {
    const SingularPoint& core = singularPoints_[index];
    // The one direction in which a flow line leaves a core radially.
    const double axis = 2.0 * angleWithout(index, core.x, core.y);
    axes_[index] = axis;
    spines_.push_back({core.x, core.y, core.x + kLoopSpineLength * std::cos(axis),
                       core.y + kLoopSpineLength * std::sin(axis), true});
  }
}

double OrientationField::angleAt(double x, double y) const {
  const double zeroPole = angleWithout(singularPoints_.size(), x, y);
  double vectorX = std::cos(2.0 * zeroPole), vectorY = std::sin(2.0 * zeroPole);
  for (const Spine& spine : spines_) {
    const double spineX = spine.endX - spine.startX, spineY = spine.endY - spine.startY;
    const double length = std::hypot(spineX, spineY);
    const double unitX = spineX / length, unitY = spineY / length;
    const double along = (x - spine.startX) * unitX + (y - spine.startY) * unitY;
    const double clamped = std::clamp(along, 0.0, length);
    const double nearestX = spine.startX + clamped * unitX, nearestY = spine.startY + clamped * unitY;
    const double distanceSquared = (x - nearestX) * (x - nearestX) + (y - nearestY) * (y - nearestY);
    const double weight = std::exp(-distanceSquared / (kSpineReach * kSpineReach));
    if (weight < 1e-3) continue;
    // Ridges run parallel to the spine beside it and round its closed ends in half circles;
    // an open end lets them run on.
    const bool aroundEnd = along <= 0.0 || (along >= length && !spine.openEnd);
    const double nested = aroundEnd ? std::atan2(y - nearestY, x - nearestX) + kPi / 2
                                    : std::atan2(unitY, unitX);
    // Angles modulo pi blend as doubled-angle vectors.
    vectorX += weight * (std::cos(2.0 * nested) - vectorX);
    vectorY += weight * (std::sin(2.0 * nested) - vectorY);
  }
  return 0.5 * std::atan2(vectorY, vectorX);
}

std::size_t OrientationField::partnerOf(std::size_t index) const { return partners_[index]; }

double OrientationField::angleWithout(std::size_t skipped, double x, double y) const {
  double angle = baseAngle_ + perturbationAmplitude_ * perturbation_.at(x, y);
  for (std::size_t index = 0; index < singularPoints_.size(); ++index) {
    if (index == skipped) continue;
    const SingularPoint& point = singularPoints_[index];
    const double direction = std::atan2(y - point.y, x - point.x);
    if (point.kind == SingularKind::Delta) {
      angle -= 0.5 * direction;
    } else if (std::isnan(axes_[index])) {
      angle += 0.5 * direction;
    } else {
      angle += 0.5 * axes_[index] + loopTurn(direction - axes_[index]);
    }
  }
  return angle;
}

SampledOrientation::SampledOrientation(const OrientationField& field, double originX,
                                       double originY, double width, double height,
                                       double spacing)
    : field_(field) {
  const int columns = static_cast<int>(std::ceil(width / spacing)) + 1;
  const int rows = static_cast<int>(std::ceil(height / spacing)) + 1;
  cosine_ = SampledGrid::create(originX, originY, spacing, columns, rows);
  sine_ = SampledGrid::create(originX, originY, spacing, columns, rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const double angle = field.angleAt(cosine_.nodeX(column), cosine_.nodeY(row));
      cosine_.values[cosine_.index(column, row)] = std::cos(2.0 * angle);
      sine_.values[sine_.index(column, row)] = std::sin(2.0 * angle);
    }
  }
}

double SampledOrientation::angleAt(double x, double y) const {
  const double reach = kExactReach * cosine_.spacing;
  for (const SingularPoint& point : field_.singularPoints()) {
    if (std::abs(x - point.x) < reach && std::abs(y - point.y) < reach) return field_.angleAt(x, y);
  }
  return 0.5 * std::atan2(sine_.at(x, y), cosine_.at(x, y));
}

namespace {

SingularPoint core(double x, double y) { return {x, y, SingularKind::Core}; }
SingularPoint delta(double x, double y) { return {x, y, SingularKind::Delta}; }

}  // namespace

OrientationField makeOrientationField(PatternClass pattern, double width, double height,
                                      Random& random) {
  const double scale = std::min(width, height);
  const double centreX = width / 2 + random.uniform(-0.05, 0.05) * scale;
  const double centreY = height * random.uniform(0.42, 0.5);
  // Loops open towards the side away from their delta; `side` mirrors left and right.
  const double side = pattern == PatternClass::LeftLoop ? -1.0 : 1.0;
  std::vector<SingularPoint> points;
  switch (pattern) {
    case PatternClass::Arch:
      // A core and delta far below the finger bend the flow into arches without entering it.
      points = {core(centreX, height + 0.35 * scale), delta(centreX, height + 0.8 * scale)};
      break;
    case PatternClass::TentedArch:
      points = {core(centreX, centreY), delta(centreX + random.uniform(-0.04, 0.04) * scale,
                                              centreY + random.uniform(0.22, 0.3) * scale)};
      break;
    case PatternClass::LeftLoop:
    case PatternClass::RightLoop:
      points = {core(centreX, centreY),
                delta(centreX - side * random.uniform(0.3, 0.42) * scale,
                      centreY + random.uniform(0.28, 0.4) * scale)};
      break;
    case PatternClass::Whorl: {
      const double separation = random.uniform(0.06, 0.12) * scale;
      const double tilt = random.uniform(-0.6, 0.6);
      points = {core(centreX - separation * std::sin(tilt), centreY - separation * std::cos(tilt)),
                core(centreX + separation * std::sin(tilt), centreY + separation * std::cos(tilt)),
                delta(centreX - random.uniform(0.32, 0.42) * scale,
                      centreY + random.uniform(0.3, 0.42) * scale),
                delta(centreX + random.uniform(0.32, 0.42) * scale,
                      centreY + random.uniform(0.3, 0.42) * scale)};
      break;
    }
  }
  SmoothField perturbation(random, 3, 0.6 * scale, 1.5 * scale);
  return OrientationField(std::move(points), random.uniform(-0.08, 0.08), std::move(perturbation),
                          0.18);
}

}  // namespace synth
