#include "orientation_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "angles.h"
#include "elementary_functions.h"
#include "normalization.h"
#include "rounding.h"

namespace qelo {
namespace {

// The direction is smoothed over (2 reach + 1)² blocks with binomial weights.
constexpr int kNarrowReach = 2;
constexpr int kWideReach = 3;
constexpr double kNarrowWeights[2 * kNarrowReach + 1] = {1.0, 4.0, 6.0, 4.0, 1.0};
constexpr double kWideWeights[2 * kWideReach + 1] = {1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0};
// Below this coherence over 3 x 3 blocks the direction is smoothed over the
// wider window.
constexpr double kWideSmoothingBelow = 0.25;

struct Tensor {
  double xxMinusYy = 0.0;  // sum of gx² - gy²
  double twoXy = 0.0;      // sum of 2 gx gy
  double energy = 0.0;     // sum of gx² + gy²
};

Grid<Tensor> blockTensors(const PaddedImage& image) {
  Grid<Tensor> tensors(blocksFor(image.width), blocksFor(image.height));
  const std::ptrdiff_t stride = image.stride;
  const std::size_t width = static_cast<std::size_t>(image.width);
  // The terms of a row first, in one loop the compiler runs several pixels at
  // a time; then each block sums its terms in pixel order.
  std::vector<float> xxMinusYyTerms(width);
  std::vector<float> twoXyTerms(width);
  std::vector<float> energyTerms(width);
  for (int y = 0; y < image.height; ++y) {
    const int16_t* row = &image.values[static_cast<std::size_t>(image.index(0, y))];
    for (std::size_t x = 0; x < width; ++x) {
      // The zero margin makes the differences at the edges read 0 outside.
      // Differences of stored values are exact in float.
      float gx = static_cast<float>(row[x + 1] - row[x - 1]);
      float gy = static_cast<float>(row[static_cast<std::ptrdiff_t>(x) + stride] -
                                    row[static_cast<std::ptrdiff_t>(x) - stride]);
      xxMinusYyTerms[x] = gx * gx - gy * gy;
      twoXyTerms[x] = 2.0f * gx * gy;
      energyTerms[x] = gx * gx + gy * gy;
    }
    Tensor* blockRow = &tensors.at(0, y / kBlockSize);
    for (int blockStart = 0; blockStart < image.width; blockStart += kBlockSize) {
      int blockEnd = std::min(blockStart + kBlockSize, image.width);
      float xxMinusYy = 0.0f;
      float twoXy = 0.0f;
      float energy = 0.0f;
      auto add = [&](int x) {
        xxMinusYy += xxMinusYyTerms[static_cast<std::size_t>(x)];
        twoXy += twoXyTerms[static_cast<std::size_t>(x)];
        energy += energyTerms[static_cast<std::size_t>(x)];
      };
      if (blockEnd - blockStart == kBlockSize) {  // a fixed count the compiler unrolls
        for (int i = 0; i < kBlockSize; ++i) add(blockStart + i);
      } else {
        for (int x = blockStart; x < blockEnd; ++x) add(x);
      }
      Tensor& tensor = blockRow[blockStart / kBlockSize];
      tensor.xxMinusYy += xxMinusYy;
      tensor.twoXy += twoXy;
      tensor.energy += energy;
    }
  }
  return tensors;
}

struct DoubledDirection {
  double x = 0.0;
  double y = 0.0;
};

// The weighted sums of the gradient tensors' doubled-angle parts over the
// blocks within `reach` of a block, only those inside the grid, in row order.
// With `near`, also the plain sums of the 3 x 3 blocks about it.
DoubledDirection smoothedDirection(const Grid<Tensor>& tensors, int column, int row, int reach,
                                   Tensor* near) {
  const double* weights = reach == kWideReach ? kWideWeights : kNarrowWeights;
  DoubledDirection sum;
  const int firstDy = std::max(-reach, -row);
  const int lastDy = std::min(reach, tensors.rows - 1 - row);
  const int firstDx = std::max(-reach, -column);
  const int lastDx = std::min(reach, tensors.columns - 1 - column);
  for (int dy = firstDy; dy <= lastDy; ++dy) {
    for (int dx = firstDx; dx <= lastDx; ++dx) {
      const Tensor& tensor = tensors.at(column + dx, row + dy);
      double weight = weights[dx + reach] * weights[dy + reach];
      sum.x += weight * tensor.xxMinusYy;
      sum.y += weight * tensor.twoXy;
      if (near != nullptr && std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        near->xxMinusYy += tensor.xxMinusYy;
        near->twoXy += tensor.twoXy;
        near->energy += tensor.energy;
      }
    }
  }
  return sum;
}

}  // namespace

OrientationField estimateOrientation(const PaddedImage& normalized) {
  Grid<Tensor> tensors = blockTensors(normalized);
  const int columns = tensors.columns;
  const int rows = tensors.rows;
  OrientationField field{Grid<float>(columns, rows), Grid<float>(columns, rows),
                         Grid<float>(columns, rows)};
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      Tensor near;
      DoubledDirection smooth = smoothedDirection(tensors, column, row, kNarrowReach, &near);
      // Energies are sums of squared stored values.
      constexpr double kFlatEnergy = 1e-6 * kNormalizedScale * kNormalizedScale;
      const double coherence =
          near.energy > kFlatEnergy ? hypotenuse(near.xxMinusYy, near.twoXy) / near.energy : 0.0;
      field.coherence.at(column, row) = static_cast<float>(coherence);
      // Where pores, dots or scratches leave the gradients about a block
      // without a clear direction, a wider neighbourhood gives it; elsewhere
      // the narrow one follows the curvature near cores and deltas.
      if (coherence < kWideSmoothingBelow) {
        smooth = smoothedDirection(tensors, column, row, kWideReach, nullptr);
      }
      double length = hypotenuse(smooth.x, smooth.y);
      // Ridges run across the dominant gradient: the ridge direction's doubled
      // angle is the gradient's plus π.
      field.cos2.at(column, row) = length > 0.0 ? static_cast<float>(-smooth.x / length) : 1.0f;
      field.sin2.at(column, row) = length > 0.0 ? static_cast<float>(-smooth.y / length) : 0.0f;
    }
  }
  return field;
}

namespace {

// The smoothed doubled-angle vector between the block centres about a pixel.
void doubledDirectionAt(const OrientationField& field, const BlockBlend& alongX,
                        const BlockBlend& alongY, double& cos2, double& sin2) {
  const int column = alongX.first;
  const int nextColumn = alongX.second;
  const int row = alongY.first;
  const int nextRow = alongY.second;
  const double tx = alongX.share;
  const double ty = alongY.share;
  auto blend = [&](const Grid<float>& grid) {
    double top = grid.at(column, row) * (1.0 - tx) + grid.at(nextColumn, row) * tx;
    double bottom = grid.at(column, nextRow) * (1.0 - tx) + grid.at(nextColumn, nextRow) * tx;
    return top * (1.0 - ty) + bottom * ty;
  };
  sin2 = blend(field.sin2);
  cos2 = blend(field.cos2);
}

double directionOf(double cos2, double sin2) {
  double angle = 0.5 * arcTangent2(sin2, cos2);
  return angle < 0.0 ? angle + kPi : angle;
}

// atan(ratio) for |ratio| <= 1 within 1e-5 radians (a polynomial in ratio²).
double roughArcTangent(double ratio) {
  const double square = ratio * ratio;
  return ratio *
         (0.9998660 + square * (-0.3302995 +
                                square * (0.1801410 + square * (-0.0851330 + square * 0.0208351))));
}

// The angle of (x, y) in [0, 2π) within about 1e-5 radians; x and y not 0.
double roughFullAngle(double x, double y) {
  const double absX = std::abs(x);
  const double absY = std::abs(y);
  double angle =
      absY <= absX ? roughArcTangent(absY / absX) : kPi / 2.0 - roughArcTangent(absX / absY);
  if (x < 0.0) angle = kPi - angle;
  if (y < 0.0) angle = kTwoPi - angle;
  return angle;
}

}  // namespace

BlockBlend blockBlend(double coordinate, int blocks) {
  double grid =
      std::clamp((coordinate + 0.5) / kBlockSize - 0.5, 0.0, static_cast<double>(blocks - 1));
  int first = std::min(static_cast<int>(grid), blocks - 1);
  return {first, std::min(first + 1, blocks - 1), grid - first};
}

double ridgeDirectionAt(const OrientationField& field, double x, double y) {
  double cos2 = 0.0;
  double sin2 = 0.0;
  doubledDirectionAt(field, blockBlend(x, field.cos2.columns), blockBlend(y, field.cos2.rows), cos2,
                     sin2);
  return directionOf(cos2, sin2);
}

int ridgeDirectionBin(const OrientationField& field, const BlockBlend& alongX,
                      const BlockBlend& alongY, int bins) {
  double cos2 = 0.0;
  double sin2 = 0.0;
  doubledDirectionAt(field, alongX, alongY, cos2, sin2);
  if (cos2 != 0.0 && sin2 != 0.0) {
    // In units of a bin; the rough angle settles the bin unless the
    // direction lies within a thousandth of a bin of the rounding boundary,
    // far beyond the rough angle's error.
    const double position = roughFullAngle(cos2, sin2) * (bins / kTwoPi);
    const int nearest = static_cast<int>(position + 0.5);  // position is not negative
    if (std::abs(position - nearest) < 0.499) return nearest % bins;
  }
  return roundToInt(directionOf(cos2, sin2) / kPi * bins) % bins;
}

int ridgeDirectionBin(const OrientationField& field, double x, double y, int bins) {
  return ridgeDirectionBin(field, blockBlend(x, field.cos2.columns), blockBlend(y, field.cos2.rows),
                           bins);
}

}  // namespace qelo
