// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "synthetic_prints/random.h"

namespace synth {

/// A smooth random function of the plane, the sum of a few plane waves of random direction,
/// wavelength and phase. Values lie within [-1, 1].
class SmoothField {
 public:
  /// The zero function.
  SmoothField() = default;
  /// Draws `waveCount` waves with wavelengths between `shortestWavelength` and
  /// `longestWavelength` (pixels).
  SmoothField(Random& random, int waveCount, double shortestWavelength,
              double longestWavelength);

  /// The field's value at (x, y).
  double at(double x, double y) const;

 private:
  struct Wave {
    double frequencyX, frequencyY, phase, weight;
  };
  std::vector<Wave> waves_;
};

/// Values of a function sampled on a regular grid, read back by bilinear interpolation.
struct SampledGrid {
  int columns = 0;
  int rows = 0;
  double spacing = 1.0;
  double originX = 0.0;
  double originY = 0.0;
  std::vector<double> values;  ///< Row by row.

  /// Creates a grid of `columns` x `rows` nodes, all zero, the first at (originX, originY).
  static SampledGrid create(double originX, double originY, double spacing, int columns,
                            int rows);
  /// Creates a grid covering [0, width] x [0, height] with the given spacing, and fills
  /// it with `function(x, y)` at every node.
  template <typename Function>
  static SampledGrid sample(double width, double height, double spacing, Function function) {
    SampledGrid grid = create(0.0, 0.0, spacing, static_cast<int>(width / spacing) + 2,
                              static_cast<int>(height / spacing) + 2);
    for (int row = 0; row < grid.rows; ++row) {
      for (int column = 0; column < grid.columns; ++column) {
        grid.values[grid.index(column, row)] =
            function(grid.nodeX(column), grid.nodeY(row));
      }
    }
    return grid;
  }

  int index(int column, int row) const { return row * columns + column; }
  double nodeX(int column) const { return originX + column * spacing; }
  double nodeY(int row) const { return originY + row * spacing; }
  /// Bilinear interpolation at (x, y); points outside take the value of the nearest edge.
  double at(double x, double y) const;
};

}  // namespace synth
