#include "synthetic_prints/orientation_field.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace synth {

namespace {

// Reach of the hairpin flow round a core (pixels, about three ridge periods).
constexpr double kHairpinRadius = 60.0;
// Within this many grid spacings of a singular point a sampled flow is not trusted.
constexpr double kExactReach = 4.0;

}  // namespace

OrientationField::OrientationField(std::vector<SingularPoint> singularPoints, double baseAngle,
                                   SmoothField perturbation, double perturbationAmplitude)
    : singularPoints_(std::move(singularPoints)),
      baseAngle_(baseAngle),
      perturbation_(std::move(perturbation)),
      perturbationAmplitude_(perturbationAmplitude) {
  for (std::size_t index = 0; index < singularPoints_.size(); ++index) {
    const SingularPoint& point = singularPoints_[index];
    // The one direction in which a flow line leaves a core radially.
    coreAxes_.push_back(2.0 * angleWithout(index, point.x, point.y));
  }
}

double OrientationField::angleAt(double x, double y) const {
  const double zeroPole = angleWithout(singularPoints_.size(), x, y);
  double vectorX = std::cos(2.0 * zeroPole), vectorY = std::sin(2.0 * zeroPole);
  for (std::size_t index = 0; index < singularPoints_.size(); ++index) {
    const SingularPoint& point = singularPoints_[index];
    if (point.kind != SingularKind::Core) continue;
    const double dx = x - point.x, dy = y - point.y;
    const double weight = std::exp(-(dx * dx + dy * dy) / (kHairpinRadius * kHairpinRadius));
    if (weight < 1e-3) continue;
    // Hairpins: parallel to the axis beside it, circles round the core behind it.
    const double axisX = std::cos(coreAxes_[index]), axisY = std::sin(coreAxes_[index]);
    const double hairpin =
        dx * axisX + dy * axisY > 0.0 ? coreAxes_[index] : std::atan2(dy, dx) + M_PI / 2;
    // Angles modulo pi blend as doubled-angle vectors.
    vectorX += weight * (std::cos(2.0 * hairpin) - vectorX);
    vectorY += weight * (std::sin(2.0 * hairpin) - vectorY);
  }
  return 0.5 * std::atan2(vectorY, vectorX);
}

double OrientationField::angleWithout(std::size_t skipped, double x, double y) const {
  double angle = baseAngle_ + perturbationAmplitude_ * perturbation_.at(x, y);
  for (std::size_t index = 0; index < singularPoints_.size(); ++index) {
    if (index == skipped) continue;
    const SingularPoint& point = singularPoints_[index];
    const double turn = 0.5 * std::atan2(y - point.y, x - point.x);
    angle += point.kind == SingularKind::Core ? turn : -turn;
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
