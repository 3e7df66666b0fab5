// SPDX-License-Identifier: MIT
#include "synthetic_prints/finger.h"

#include <algorithm>
#include <cmath>

#include "synthetic_prints/angles.h"

namespace synth {

namespace {

constexpr std::uint64_t kFingerStream = 1;
// The phase is solved on ever finer grids, each starting from the last; the finest is
// fine enough to keep the folds crisp.
constexpr double kPhaseGridSpacings[] = {8.0, 4.0, 2.0};
// The flow is smooth enough to be sampled this coarsely for the phase grids.
constexpr double kFlowSpacing = 4.0;
constexpr int kPhaseIterations[] = {300, 60, 30};
// Margin of the phase grid round the frame, so that the outline fits inside it.
constexpr double kPhaseGridMargin = 16.0;
// Minutiae closer than this to each other, to a singular point or to a fold line would
// disturb each other's ridges (pixels, about 2.3, 3.5 and 1.8 ridge periods).
constexpr double kMinimumSpacing = 21.0;
constexpr double kSingularClearance = 32.0;
constexpr double kFoldClearance = 16.0;
// One minutia per this many square pixels of finger area, typical at 500 dpi.
constexpr double kAreaPerMinutia = 2600.0;
constexpr double kEndingShare = 0.6;

double wrapToPi(double angle) { return angle - 2.0 * kPi * std::round(angle / (2.0 * kPi)); }

PatternClass choosePattern(Random& random) {
  const double draw = random.uniform();
  if (draw < 0.3) return PatternClass::RightLoop;
  if (draw < 0.6) return PatternClass::LeftLoop;
  if (draw < 0.88) return PatternClass::Whorl;
  if (draw < 0.94) return PatternClass::Arch;
  return PatternClass::TentedArch;
}

FingerShape chooseShape(double width, double height, Random& random) {
  FingerShape shape;
  shape.radiusX = width * random.uniform(0.36, 0.44);
  shape.centreX = width / 2 + random.uniform(-0.03, 0.03) * width;
  shape.centreY = height * random.uniform(0.5, 0.56);
  // The lower end may run past the frame, as a finger pressed down to the sensor's edge.
  shape.radiusY = std::min(height * random.uniform(0.44, 0.5),
                           height + kPhaseGridMargin - 4.0 - shape.centreY);
  return shape;
}

bool insideShape(const FingerShape& shape, double x, double y, double shrink) {
  const double dx = (x - shape.centreX) / (shape.radiusX * shrink);
  const double dy = (y - shape.centreY) / (shape.radiusY * shrink);
  return dx * dx + dy * dy <= 1.0;
}

// Phase of all spirals but `skipped` at (x, y).
double spiralPhase(const std::vector<Spiral>& spirals, std::size_t skipped, double x, double y) {
  double sum = 0.0;
  for (std::size_t index = 0; index < spirals.size(); ++index) {
    if (index == skipped) continue;
    sum += spirals[index].turns * std::atan2(y - spirals[index].y, x - spirals[index].x);
  }
  return sum;
}

struct PhaseSample {
  double value, gradientX, gradientY;
};

// Phase without spiral `skipped`, and its gradient, at (x, y).
PhaseSample phaseWithout(const Finger& finger, std::size_t skipped, double x, double y) {
  constexpr double kDelta = 0.5;
  auto phase = [&](double pointX, double pointY) {
    return finger.continuousPhase.at(pointX, pointY) +
           spiralPhase(finger.spirals, skipped, pointX, pointY);
  };
  const double value = phase(x, y);
  const double gradientX = wrapToPi(phase(x + kDelta, y) - phase(x - kDelta, y)) / (2 * kDelta);
  const double gradientY = wrapToPi(phase(x, y + kDelta) - phase(x, y - kDelta)) / (2 * kDelta);
  return {value, gradientX, gradientY};
}

// The side on which spiral `index` adds a fringe: its minutia's direction, in image axes.
// Round a +1 spiral the phase grows by a full turn, so across the ray at a right angle
// clockwise (in the algebraic sense) of the phase gradient one fringe more is crossed.
Point openSide(const Spiral& spiral, const PhaseSample& rest) {
  const double length = std::hypot(rest.gradientX, rest.gradientY);
  const double unitX = rest.gradientX / length, unitY = rest.gradientY / length;
  return {spiral.turns * unitY, -spiral.turns * unitX};
}

std::vector<Spiral> chooseSpiralSites(const Finger& finger, const ContinuousPhase& phase,
                                      Random& random) {
  const FingerShape& shape = finger.shape;
  const double area = kPi * shape.radiusX * shape.radiusY;
  const int wanted = static_cast<int>(area / kAreaPerMinutia * random.uniform(0.85, 1.15));
  std::vector<Spiral> sites;
  int balance = 0;
  for (int attempt = 0; attempt < 60 * wanted && static_cast<int>(sites.size()) < wanted;
       ++attempt) {
    const double x = random.uniform(shape.centreX - shape.radiusX, shape.centreX + shape.radiusX);
    const double y = random.uniform(shape.centreY - shape.radiusY, shape.centreY + shape.radiusY);
    if (!insideShape(shape, x, y, 1.0)) continue;
    auto near = [&](double px, double py, double distance) {
      return std::hypot(px - x, py - y) < distance;
    };
    bool rejected = std::any_of(sites.begin(), sites.end(), [&](const Spiral& site) {
      return near(site.x, site.y, kMinimumSpacing);
    });
    for (const SingularPoint& point : finger.singularPoints)
      rejected = rejected || near(point.x, point.y, kSingularClearance);
    for (const auto& line : phase.foldLines()) {
      rejected = rejected || std::any_of(line.begin(), line.end(), [&](const Point& point) {
                   return near(point.x, point.y, kFoldClearance);
                 });
    }
    if (rejected) continue;
    // Keeping the turns balanced keeps the spirals' far fields from bending the whole flow.
    const int turns = balance > 0 ? -1 : balance < 0 ? 1 : (random.chance(0.5) ? 1 : -1);
    balance += turns;
    sites.push_back({x, y, turns});
  }
  return sites;
}

// Chooses each spiral's turn (+1 or -1, which only decides whether its minutia faces one
// way along the ridges or the other) so that the spirals' summed phase stays as even as
// possible along every fold line. Whatever it varies there, the smooth phase must take
// up, crowding ridges together towards the singular points.
void balanceTurns(std::vector<Spiral>& spirals, const std::vector<std::vector<Point>>& foldLines) {
  constexpr std::size_t kSampleStep = 4;
  // Per spiral, its phase along every fold line, unwrapped and less its mean.
  std::vector<std::vector<double>> contributions(spirals.size());
  for (std::size_t index = 0; index < spirals.size(); ++index) {
    for (const auto& line : foldLines) {
      std::vector<double> values;
      for (std::size_t point = 0; point < line.size(); point += kSampleStep) {
        double value = std::atan2(line[point].y - spirals[index].y, line[point].x - spirals[index].x);
        if (!values.empty()) value = values.back() + wrapToPi(value - values.back());
        values.push_back(value);
      }
      double mean = 0.0;
      for (double value : values) mean += value;
      mean /= static_cast<double>(std::max<std::size_t>(values.size(), 1));
      for (double value : values) contributions[index].push_back(value - mean);
    }
  }
  const std::size_t samples = spirals.empty() ? 0 : contributions[0].size();
  std::vector<double> sum(samples, 0.0);
  for (std::size_t index = 0; index < spirals.size(); ++index)
    for (std::size_t sample = 0; sample < samples; ++sample)
      sum[sample] += spirals[index].turns * contributions[index][sample];
  for (int pass = 0; pass < 10; ++pass) {
    bool flipped = false;
    for (std::size_t index = 0; index < spirals.size(); ++index) {
      // Change in the sum of squares if this spiral turned the other way.
      double change = 0.0;
      for (std::size_t sample = 0; sample < samples; ++sample) {
        const double shifted = sum[sample] - 2.0 * spirals[index].turns * contributions[index][sample];
        change += shifted * shifted - sum[sample] * sum[sample];
      }
      if (change >= -1e-9) continue;
      for (std::size_t sample = 0; sample < samples; ++sample)
        sum[sample] -= 2.0 * spirals[index].turns * contributions[index][sample];
      spirals[index].turns = -spirals[index].turns;
      flipped = true;
    }
    if (!flipped) break;
  }
}

// Moves every spiral across the ridges (by at most half a period) until the line it adds
// starts on a ridge centre (an ending) or a valley centre (a bifurcation).
void settleSpirals(Finger& finger, const std::vector<MinutiaType>& types, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t index = 0; index < finger.spirals.size(); ++index) {
      Spiral& spiral = finger.spirals[index];
      const PhaseSample rest = phaseWithout(finger, index, spiral.x, spiral.y);
      const Point side = openSide(spiral, rest);
      const double wanted =
          (types[index] == MinutiaType::Ending ? 0.0 : kPi) - spiral.turns * std::atan2(side.y, side.x);
      const double gradientSquared = rest.gradientX * rest.gradientX + rest.gradientY * rest.gradientY;
      const double shift = wrapToPi(wanted - rest.value) / gradientSquared;
      spiral.x += shift * rest.gradientX;
      spiral.y += shift * rest.gradientY;
    }
  }
}

// Values the phase must take along each fold line so that, with the spirals added, every
// fold lies on a valley centre.
std::vector<std::vector<double>> foldValues(const Finger& finger, const ContinuousPhase& phase) {
  const SampledGrid& grid = phase.phase();
  std::vector<std::vector<double>> values;
  for (const auto& nodes : phase.foldNodes()) {
    std::vector<double> spiralValues;
    double previous = 0.0, sum = 0.0;
    for (const int node : nodes) {
      const double x = grid.nodeX(node % grid.columns), y = grid.nodeY(node / grid.columns);
      double value = spiralPhase(finger.spirals, finger.spirals.size(), x, y);
      if (!spiralValues.empty()) value = previous + wrapToPi(value - previous);
      spiralValues.push_back(value);
      previous = value;
      sum += grid.values[node] + value;
    }
    const double mean = sum / static_cast<double>(nodes.size());
    const double valley = kPi + 2.0 * kPi * std::round((mean - kPi) / (2.0 * kPi));
    for (double& value : spiralValues) value = valley - value;
    values.push_back(std::move(spiralValues));
  }
  return values;
}

}  // namespace

Finger makeFinger(const FingerSpec& fingerSpec) {
  Random random(mixSeeds(fingerSpec.seed, kFingerStream));
  Finger finger;
  finger.fingerSpec = fingerSpec;
  const double width = fingerSpec.width, height = fingerSpec.height;
  finger.pattern = choosePattern(random);
  const OrientationField field = makeOrientationField(finger.pattern, width, height, random);
  finger.singularPoints = field.singularPoints();
  finger.shape = chooseShape(width, height, random);

  const double scale = std::min(width, height);
  const SmoothField periodVariation(random, 3, 0.5 * scale, 1.5 * scale);
  const double meanPeriod = random.uniform(8.6, 9.4);
  const SampledGrid period = SampledGrid::sample(width, height, 16.0, [&](double x, double y) {
    return meanPeriod + 0.7 * periodVariation.at(x, y);
  });
  const SampledOrientation flow(field, -kPhaseGridMargin, -kPhaseGridMargin,
                                width + 2 * kPhaseGridMargin, height + 2 * kPhaseGridMargin,
                                kFlowSpacing);
  auto makeLevel = [&](int level) {
    const double spacing = kPhaseGridSpacings[level];
    const auto columns = static_cast<int>(std::ceil((width + 2 * kPhaseGridMargin) / spacing)) + 1;
    const auto rows = static_cast<int>(std::ceil((height + 2 * kPhaseGridMargin) / spacing)) + 1;
    return ContinuousPhase(
        field, flow, period,
        SampledGrid::create(-kPhaseGridMargin, -kPhaseGridMargin, spacing, columns, rows));
  };
  ContinuousPhase coarse = makeLevel(0);
  coarse.solve({}, kPhaseIterations[0]);
  ContinuousPhase middle = makeLevel(1);
  middle.initialize(coarse.phase());
  middle.solve({}, kPhaseIterations[1]);
  finger.continuousPhase = middle.phase();

  finger.spirals = chooseSpiralSites(finger, middle, random);
  balanceTurns(finger.spirals, middle.foldLines());
  std::vector<MinutiaType> types;
  for (std::size_t index = 0; index < finger.spirals.size(); ++index)
    types.push_back(random.chance(kEndingShare) ? MinutiaType::Ending : MinutiaType::Bifurcation);
  settleSpirals(finger, types, 4);
  // Folding the phase onto valleys shifts it a little; settle the spirals again after.
  middle.solve(foldValues(finger, middle), kPhaseIterations[1]);
  finger.continuousPhase = middle.phase();
  settleSpirals(finger, types, 3);
  ContinuousPhase fine = makeLevel(2);
  fine.initialize(middle.phase());
  fine.solve(foldValues(finger, fine), kPhaseIterations[2]);
  finger.continuousPhase = fine.phase();
  finger.foldLines = fine.foldLines();
  settleSpirals(finger, types, 3);

  for (std::size_t index = 0; index < finger.spirals.size(); ++index) {
    const Spiral& spiral = finger.spirals[index];
    const Point side = openSide(spiral, phaseWithout(finger, index, spiral.x, spiral.y));
    finger.minutiae.push_back(
        {spiral.x, spiral.y, normalizeDirection(std::atan2(-side.y, side.x)), types[index]});
  }
  return finger;
}

void ridgeSignals(const Finger& finger, const double* x, const double* y, std::size_t count,
                  double* signals) {
  // The spirals' phases are summed as a product of complex numbers, one factor per spiral
  // (its offset, conjugated for a -1 turn): no arctangent per spiral and point. The points
  // go through the spirals a block at a time, so the products of a block advance side by
  // side rather than as one long chain of dependent multiplications.
  constexpr std::size_t kBlock = 64;
  constexpr int kRescaleEvery = 16;
  double real[kBlock], imaginary[kBlock];
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t size = std::min(kBlock, count - first);
    const double* blockX = x + first;
    const double* blockY = y + first;
    for (std::size_t point = 0; point < size; ++point) {
      real[point] = 1.0;
      imaginary[point] = 0.0;
    }
    int sinceRescale = 0;
    for (const Spiral& spiral : finger.spirals) {
      const double turns = spiral.turns;
      for (std::size_t point = 0; point < size; ++point) {
        const double offsetX = blockX[point] - spiral.x;
        const double offsetY = turns * (blockY[point] - spiral.y);
        const double nextReal = real[point] * offsetX - imaginary[point] * offsetY;
        imaginary[point] = real[point] * offsetY + imaginary[point] * offsetX;
        real[point] = nextReal;
      }
      if (++sinceRescale == kRescaleEvery) {
        sinceRescale = 0;
        // A product that reached zero (a point exactly on a minutia) stays zero, and is
        // answered as such below.
        for (std::size_t point = 0; point < size; ++point) {
          const double norm = real[point] * real[point] + imaginary[point] * imaginary[point];
          if (norm == 0.0) continue;
          const double scale = 1.0 / std::sqrt(norm);
          real[point] *= scale;
          imaginary[point] *= scale;
        }
      }
    }
    for (std::size_t point = 0; point < size; ++point) {
      const double norm = real[point] * real[point] + imaginary[point] * imaginary[point];
      if (norm == 0.0) {  // exactly on a minutia, where the phase is undefined
        signals[first + point] = 0.0;
        continue;
      }
      const double continuous = finger.continuousPhase.at(blockX[point], blockY[point]);
      signals[first + point] =
          (std::cos(continuous) * real[point] - std::sin(continuous) * imaginary[point]) /
          std::sqrt(norm);
    }
  }
}

}  // namespace synth
