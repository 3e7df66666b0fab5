// SPDX-License-Identifier: MIT
#include "synthetic_prints/impression.h"

#include <algorithm>
#include <cmath>

#include "synthetic_prints/angles.h"
#include "synthetic_prints/random.h"
#include "synthetic_prints/smooth_field.h"

namespace synth {

namespace {

constexpr std::uint64_t kImpressionStream = 2;
// Fields that vary slowly over the finger are sampled this coarsely and interpolated.
constexpr double kFieldSpacing = 8.0;
// Width of the soft edge of the finger's outline (pixels).
constexpr double kEdgeWidth = 10.0;
// Largest displacement of the outline from an ellipse (pixels).
constexpr double kEdgeWobble = 6.0;
// A minutia counts as visible where the outline's mask reaches this.
constexpr double kVisibleMask = 0.5;

struct QualitySettings {
  double ridgeSharpness;    // steepness of the ridge profile
  double pressureSpread;    // variation of ridge width with pressure
  double contrastSpread;    // variation of contrast over the finger
  double blurSigma;         // pixels
  double noiseSigma;        // grey levels
  double distortionScale;   // multiplies the elastic distortion
  int dryPatches;           // patches where ridges break up
};

QualitySettings settingsFor(Quality quality) {
  switch (quality) {
    case Quality::Good:
      return {5.0, 0.12, 0.15, 0.6, 4.0, 1.0, 0};
    case Quality::Moderate:
      return {4.0, 0.25, 0.3, 0.9, 10.0, 1.2, 1};
    case Quality::Poor:
      return {3.0, 0.4, 0.45, 1.2, 18.0, 1.5, 3};
  }
  return {5.0, 0.12, 0.15, 0.6, 4.0, 1.0, 0};
}

// Where the finger meets the sensor: its outline, a little smaller for a light touch.
struct Contact {
  FingerShape shape;
  SmoothField edgeWobble;
};

double contactMask(const Contact& contact, double x, double y) {
  const double dx = (x - contact.shape.centreX) / contact.shape.radiusX;
  const double dy = (y - contact.shape.centreY) / contact.shape.radiusY;
  const double radius = std::sqrt(dx * dx + dy * dy);
  const double meanRadius = 0.5 * (contact.shape.radiusX + contact.shape.radiusY);
  // Distance inside the edge in pixels, roughly; the wobble keeps the outline from being a
  // perfect ellipse, and is only worked out near the edge.
  double inside = (1.0 - radius) * meanRadius;
  if (inside > kEdgeWidth + kEdgeWobble) return 1.0;
  if (inside < -kEdgeWobble) return 0.0;
  inside += kEdgeWobble * contact.edgeWobble.at(x, y);
  const double ramp = std::clamp(inside / kEdgeWidth, 0.0, 1.0);
  return ramp * ramp * (3.0 - 2.0 * ramp);
}

// A transform's inverse with its rotation's sine and cosine worked out once, for mapping
// every pixel of an image.
class InverseTransform {
 public:
  explicit InverseTransform(const Transform& transform)
      : transform_(transform),
        cosine_(std::cos(transform.rotation)),
        sine_(std::sin(transform.rotation)) {}

  Point operator()(Point imagePoint) const {
    const double dx = imagePoint.x - transform_.centreX - transform_.shiftX;
    const double dy = imagePoint.y - transform_.centreY - transform_.shiftY;
    return {transform_.centreX + cosine_ * dx - sine_ * dy,
            transform_.centreY + sine_ * dx + cosine_ * dy};
  }

 private:
  Transform transform_;
  double cosine_, sine_;
};

Transform chooseTransform(const Finger& finger, const ImpressionOptions& options,
                          Random& random) {
  Transform transform;
  transform.centreX = finger.fingerSpec.width / 2.0;
  transform.centreY = finger.fingerSpec.height / 2.0;
  if (options.placement == Placement::Canonical) return transform;
  const double maxRotation = options.maxRotationDegrees * kPi / 180.0;
  transform.rotation = random.uniform(-maxRotation, maxRotation);
  transform.shiftX = random.uniform(-1.0, 1.0) * options.maxShiftFraction * finger.fingerSpec.width;
  transform.shiftY = random.uniform(-1.0, 1.0) * options.maxShiftFraction * finger.fingerSpec.height;
  return transform;
}

// The elastic distortion: the finger point seen at undistorted position (x, y) is
// (x, y) + distortion(x, y).
struct Distortion {
  SampledGrid offsetX, offsetY;
  Point at(double x, double y) const { return {offsetX.at(x, y), offsetY.at(x, y)}; }
};

Distortion makeDistortion(const Finger& finger, double amplitude, Random& random) {
  const double width = finger.fingerSpec.width, height = finger.fingerSpec.height;
  const double scale = std::min(width, height);
  const SmoothField fieldX(random, 3, 0.6 * scale, 1.6 * scale);
  const SmoothField fieldY(random, 3, 0.6 * scale, 1.6 * scale);
  // Sampled over a frame twice the image's size, so that rotated and shifted impressions
  // stay within it.
  auto sample = [&](const SmoothField& field) {
    SampledGrid grid = SampledGrid::create(-width / 2, -height / 2, kFieldSpacing,
                                           static_cast<int>(2 * width / kFieldSpacing) + 2,
                                           static_cast<int>(2 * height / kFieldSpacing) + 2);
    for (int row = 0; row < grid.rows; ++row)
      for (int column = 0; column < grid.columns; ++column)
        grid.values[grid.index(column, row)] =
            amplitude * field.at(grid.nodeX(column), grid.nodeY(row));
    return grid;
  };
  return {sample(fieldX), sample(fieldY)};
}

// Finds the undistorted point that the distortion carries onto `target`.
Point undistort(const Distortion& distortion, Point target) {
  Point point = target;
  for (int iteration = 0; iteration < 20; ++iteration) {
    const Point offset = distortion.at(point.x, point.y);
    point = {target.x - offset.x, target.y - offset.y};
  }
  return point;
}

Minutia placeInImpression(const Minutia& minutia, const Distortion& distortion,
                          const Transform& transform) {
  const Point undistorted = undistort(distortion, {minutia.x, minutia.y});
  // Carry the direction through the inverse of the distortion's Jacobian, numerically.
  constexpr double kStep = 2.0;
  const double directionX = std::cos(minutia.direction), directionY = -std::sin(minutia.direction);
  const Point ahead = undistort(
      distortion, {minutia.x + kStep * directionX, minutia.y + kStep * directionY});
  const double undistortedDirection =
      std::atan2(-(ahead.y - undistorted.y), ahead.x - undistorted.x);
  const Point placed = transform.apply(undistorted);
  return {placed.x, placed.y, transform.applyToDirection(undistortedDirection), minutia.type};
}

// Separable Gaussian blur, in place.
void blur(std::vector<double>& image, int width, int height, double sigma) {
  const int radius = static_cast<int>(std::ceil(2.5 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0.0;
  for (int offset = -radius; offset <= radius; ++offset) {
    kernel[offset + radius] = std::exp(-0.5 * offset * offset / (sigma * sigma));
    sum += kernel[offset + radius];
  }
  for (double& weight : kernel) weight /= sum;
  std::vector<double> line(std::max(width, height));
  auto pass = [&](int count, int length, int stride, int step) {
    for (int index = 0; index < count; ++index) {
      double* start = image.data() + static_cast<std::ptrdiff_t>(index) * stride;
      for (int position = 0; position < length; ++position) {
        double value = 0.0;
        for (int offset = -radius; offset <= radius; ++offset) {
          const int source = std::clamp(position + offset, 0, length - 1);
          value += kernel[offset + radius] * start[static_cast<std::ptrdiff_t>(source) * step];
        }
        line[position] = value;
      }
      for (int position = 0; position < length; ++position)
        start[static_cast<std::ptrdiff_t>(position) * step] = line[position];
    }
  };
  pass(height, width, width, 1);
  pass(width, height, 1, width);
}

}  // namespace

Point Transform::apply(Point fingerPoint) const {
  const double dx = fingerPoint.x - centreX, dy = fingerPoint.y - centreY;
  const double cosine = std::cos(rotation), sine = std::sin(rotation);
  // Counter-clockwise on the display is clockwise in the y-down algebra.
  return {centreX + cosine * dx + sine * dy + shiftX, centreY - sine * dx + cosine * dy + shiftY};
}

Point Transform::applyInverse(Point imagePoint) const {
  return InverseTransform(*this)(imagePoint);
}

double Transform::applyToDirection(double direction) const {
  return normalizeDirection(direction + rotation);
}

Impression renderImpression(const Finger& finger, std::uint64_t impressionSeed,
                            const ImpressionOptions& options) {
  Random random(mixSeeds(mixSeeds(finger.fingerSpec.seed, kImpressionStream), impressionSeed));
  const QualitySettings quality = settingsFor(finger.fingerSpec.quality);
  const int width = finger.fingerSpec.width, height = finger.fingerSpec.height;
  const double scale = std::min(width, height);

  Impression impression;
  impression.width = width;
  impression.height = height;
  impression.transform = chooseTransform(finger, options, random);
  const bool varied = options.placement == Placement::Varied;
  const Distortion distortion = makeDistortion(
      finger, quality.distortionScale * (varied ? random.uniform(2.0, 4.5) : 1.2), random);

  Contact contact{finger.shape, SmoothField(random, 4, 0.15 * scale, 0.4 * scale)};
  if (varied) {
    const double touch = random.uniform(0.85, 1.0);
    contact.shape.radiusX *= touch;
    contact.shape.radiusY *= touch;
  }
  // Pressure widens ridges where high and thins them where low; contrast varies too.
  const SmoothField pressure(random, 4, 0.3 * scale, 1.0 * scale);
  const SmoothField contrast(random, 4, 0.2 * scale, 0.8 * scale);
  const double pressureBias = random.uniform(-0.1, 0.15);
  std::vector<SmoothField> dryPatches;
  for (int patch = 0; patch < quality.dryPatches; ++patch)
    dryPatches.emplace_back(random, 2, 0.15 * scale, 0.35 * scale);
  const SampledGrid ridgeBias =
      SampledGrid::sample(width, height, kFieldSpacing, [&](double x, double y) {
        double bias = pressureBias + quality.pressureSpread * pressure.at(x, y);
        for (const SmoothField& patch : dryPatches)
          bias -= 1.5 * std::max(0.0, patch.at(x, y) - 0.55);
        return bias;
      });
  const SampledGrid strength =
      SampledGrid::sample(width, height, kFieldSpacing, [&](double x, double y) {
        return std::clamp(0.85 + quality.contrastSpread * contrast.at(x, y), 0.2, 1.0);
      });
  const double background = random.uniform(225.0, 245.0);
  const double ridgeLevel = random.uniform(25.0, 60.0);

  std::vector<double> image(static_cast<std::size_t>(width) * height, background);
  const InverseTransform toFinger(impression.transform);
  // The finger points seen along one row, gathered so that their ridge signals are worked
  // out together.
  std::vector<double> pointX(width), pointY(width), masks(width), signals(width);
  std::vector<int> pointColumn(width);
  for (int row = 0; row < height; ++row) {
    std::size_t count = 0;
    for (int column = 0; column < width; ++column) {
      const Point undistorted = toFinger({double(column), double(row)});
      const Point offset = distortion.at(undistorted.x, undistorted.y);
      const double x = undistorted.x + offset.x, y = undistorted.y + offset.y;
      const double mask = contactMask(contact, x, y);
      if (mask <= 0.0) continue;
      pointX[count] = x;
      pointY[count] = y;
      masks[count] = mask;
      pointColumn[count] = column;
      ++count;
    }
    ridgeSignals(finger, pointX.data(), pointY.data(), count, signals.data());
    for (std::size_t point = 0; point < count; ++point) {
      const double x = pointX[point], y = pointY[point];
      const double signal = signals[point] + ridgeBias.at(x, y);
      const double ridge = 1.0 / (1.0 + std::exp(-quality.ridgeSharpness * signal));
      image[static_cast<std::size_t>(row) * width + pointColumn[point]] =
          background - (background - ridgeLevel) * masks[point] * strength.at(x, y) * ridge;
    }
  }
  blur(image, width, height, quality.blurSigma);
  impression.pixels.resize(image.size());
  for (std::size_t index = 0; index < image.size(); ++index) {
    const double value = image[index] + quality.noiseSigma * random.normal();
    impression.pixels[index] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
  }

  for (const Minutia& minutia : finger.minutiae) {
    const Minutia placed = placeInImpression(minutia, distortion, impression.transform);
    const bool onImage = placed.x >= 0.0 && placed.y >= 0.0 && placed.x <= width - 1.0 &&
                         placed.y <= height - 1.0;
    if (onImage && contactMask(contact, minutia.x, minutia.y) >= kVisibleMask)
      impression.truth.push_back(placed);
  }
  return impression;
}

}  // namespace synth
