#include "orientation_field.h"

#include <algorithm>
#include <cmath>

namespace qelo {
namespace {

struct Tensor {
  double xxMinusYy = 0.0;  // sum of gx² - gy²
  double twoXy = 0.0;      // sum of 2 gx gy
  double energy = 0.0;     // sum of gx² + gy²
};

Grid<Tensor> blockTensors(const PaddedImage& image) {
  Grid<Tensor> tensors(blocksFor(image.width), blocksFor(image.height));
  const std::ptrdiff_t stride = image.stride;
  for (int y = 0; y < image.height; ++y) {
    const float* row = &image.values[static_cast<std::size_t>(image.index(0, y))];
    Tensor* blockRow = &tensors.at(0, y / kBlockSize);
    for (int blockStart = 0; blockStart < image.width; blockStart += kBlockSize) {
      int blockEnd = std::min(blockStart + kBlockSize, image.width);
      float xxMinusYy = 0.0f;
      float twoXy = 0.0f;
      float energy = 0.0f;
      for (int x = blockStart; x < blockEnd; ++x) {
        // The zero margin makes the differences at the edges read 0 outside.
        float gx = row[x + 1] - row[x - 1];
        float gy = row[x + stride] - row[x - stride];
        xxMinusYy += gx * gx - gy * gy;
        twoXy += 2.0f * gx * gy;
        energy += gx * gx + gy * gy;
      }
      Tensor& tensor = blockRow[blockStart / kBlockSize];
      tensor.xxMinusYy += xxMinusYy;
      tensor.twoXy += twoXy;
      tensor.energy += energy;
    }
  }
  return tensors;
}

}  // namespace

OrientationField estimateOrientation(const PaddedImage& normalized) {
  Grid<Tensor> tensors = blockTensors(normalized);
  const int columns = tensors.columns;
  const int rows = tensors.rows;
  OrientationField field{Grid<float>(columns, rows), Grid<float>(columns, rows),
                         Grid<float>(columns, rows)};
  static const double kWeights[5] = {1.0, 4.0, 6.0, 4.0, 1.0};
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      Tensor near;
      double smoothX = 0.0;
      double smoothY = 0.0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          if (!tensors.contains(column + dx, row + dy)) continue;
          const Tensor& tensor = tensors.at(column + dx, row + dy);
          double weight = kWeights[dx + 2] * kWeights[dy + 2];
          smoothX += weight * tensor.xxMinusYy;
          smoothY += weight * tensor.twoXy;
          if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
            near.xxMinusYy += tensor.xxMinusYy;
            near.twoXy += tensor.twoXy;
            near.energy += tensor.energy;
          }
        }
      }
      double length = std::hypot(smoothX, smoothY);
      // Ridges run across the dominant gradient: the ridge direction's doubled
      // angle is the gradient's plus π.
      field.cos2.at(column, row) = length > 0.0 ? static_cast<float>(-smoothX / length) : 1.0f;
      field.sin2.at(column, row) = length > 0.0 ? static_cast<float>(-smoothY / length) : 0.0f;
      field.coherence.at(column, row) =
          near.energy > 1e-6 ? static_cast<float>(std::hypot(near.xxMinusYy, near.twoXy) / near.energy)
                             : 0.0f;
    }
  }
  return field;
}

double ridgeDirectionAt(const OrientationField& field, double x, double y) {
  const int columns = field.cos2.columns;
  const int rows = field.cos2.rows;
  double gridX = std::clamp((x + 0.5) / kBlockSize - 0.5, 0.0, static_cast<double>(columns - 1));
  double gridY = std::clamp((y + 0.5) / kBlockSize - 0.5, 0.0, static_cast<double>(rows - 1));
  int column = std::min(static_cast<int>(gridX), columns - 1);
  int row = std::min(static_cast<int>(gridY), rows - 1);
  int nextColumn = std::min(column + 1, columns - 1);
  int nextRow = std::min(row + 1, rows - 1);
  double tx = gridX - column;
  double ty = gridY - row;
  auto blend = [&](const Grid<float>& grid) {
    double top = grid.at(column, row) * (1.0 - tx) + grid.at(nextColumn, row) * tx;
    double bottom = grid.at(column, nextRow) * (1.0 - tx) + grid.at(nextColumn, nextRow) * tx;
    return top * (1.0 - ty) + bottom * ty;
  };
  double angle = 0.5 * std::atan2(blend(field.sin2), blend(field.cos2));
  return angle < 0.0 ? angle + 3.141592653589793 : angle;
}

}  // namespace qelo
