// SPDX-License-Identifier: MIT
#include "synthetic_prints/smooth_field.h"

#include <algorithm>
#include <cmath>

#include "synthetic_prints/angles.h"

namespace synth {

SmoothField::SmoothField(Random& random, int waveCount, double shortestWavelength,
                         double longestWavelength) {
  double totalWeight = 0.0;
  for (int wave = 0; wave < waveCount; ++wave) {
    const double wavelength = random.uniform(shortestWavelength, longestWavelength);
    const double direction = random.uniform(0.0, 2.0 * kPi);
    const double frequency = 2.0 * kPi / wavelength;
    const double weight = random.uniform(0.5, 1.0);
    waves_.push_back({frequency * std::cos(direction), frequency * std::sin(direction),
                      random.uniform(0.0, 2.0 * kPi), weight});
    totalWeight += weight;
  }
  for (Wave& wave : waves_) wave.weight /= totalWeight;
}

double SmoothField::at(double x, double y) const {
  double sum = 0.0;
  for (const Wave& wave : waves_) {
    sum += wave.weight * std::cos(wave.frequencyX * x + wave.frequencyY * y + wave.phase);
  }
  return sum;
}

SampledGrid SampledGrid::create(double originX, double originY, double spacing, int columns,
                                int rows) {
  SampledGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.spacing = spacing;
  grid.originX = originX;
  grid.originY = originY;
  grid.values.assign(static_cast<std::size_t>(columns) * rows, 0.0);
  return grid;
}

double SampledGrid::at(double x, double y) const {
  const double gridX = std::clamp((x - originX) / spacing, 0.0, columns - 1.0);
  const double gridY = std::clamp((y - originY) / spacing, 0.0, rows - 1.0);
  const int column = std::min(static_cast<int>(gridX), columns - 2);
  const int row = std::min(static_cast<int>(gridY), rows - 2);
  const double fractionX = gridX - column;
  const double fractionY = gridY - row;
  const double* top = &values[index(column, row)];
  const double* bottom = top + columns;
  const double upper = top[0] + (top[1] - top[0]) * fractionX;
  const double lower = bottom[0] + (bottom[1] - bottom[0]) * fractionX;
  return upper + (lower - upper) * fractionY;
}

}  // namespace synth
