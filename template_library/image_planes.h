#pragma once
/// The working images of the extractor: float planes with a zero margin, binary
/// pixel maps and per-block grids.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelo {

/// Side of the square blocks in which orientation, period and foreground are
/// estimated, in pixels.
constexpr int kBlockSize = 8;

/// Number of blocks needed to cover `pixels` pixels.
inline int blocksFor(int pixels) { return (pixels + kBlockSize - 1) / kBlockSize; }

/// A float image surrounded by `margin` pixels of zero, so that filters reaching
/// at most `margin` pixels past an edge need no bounds checks.
struct PaddedImage {
  PaddedImage(int imageWidth, int imageHeight, int imageMargin)
      : width(imageWidth),
        height(imageHeight),
        margin(imageMargin),
        stride(imageWidth + 2 * imageMargin),
        values(static_cast<std::size_t>(stride) * (imageHeight + 2 * imageMargin), 0.0f) {}
  std::ptrdiff_t index(int x, int y) const {
    return static_cast<std::ptrdiff_t>(y + margin) * stride + x + margin;
  }
  float at(int x, int y) const { return values[static_cast<std::size_t>(index(x, y))]; }

  int width;
  int height;
  int margin;
  int stride;
  std::vector<float> values;
};

/// A map of 0/1 pixels with a one-pixel border of 0, so that the 8 neighbours
/// of every image pixel can be read without bounds checks.
struct BinaryImage {
  BinaryImage(int imageWidth, int imageHeight)
      : width(imageWidth),
        height(imageHeight),
        stride(imageWidth + 2),
        values(static_cast<std::size_t>(stride) * (imageHeight + 2), 0) {}
  std::ptrdiff_t index(int x, int y) const {
    return static_cast<std::ptrdiff_t>(y + 1) * stride + x + 1;
  }
  uint8_t at(int x, int y) const { return values[static_cast<std::size_t>(index(x, y))]; }

  int width;
  int height;
  int stride;
  std::vector<uint8_t> values;
};

/// One value per block, row by row.
template <typename T>
struct Grid {
  Grid() = default;
  Grid(int gridColumns, int gridRows, T initial = T())
      : columns(gridColumns),
        rows(gridRows),
        values(static_cast<std::size_t>(gridColumns) * gridRows, initial) {}
  bool contains(int column, int row) const {
    return column >= 0 && row >= 0 && column < columns && row < rows;
  }
  T& at(int column, int row) { return values[static_cast<std::size_t>(row) * columns + column]; }
  const T& at(int column, int row) const {
    return values[static_cast<std::size_t>(row) * columns + column];
  }

  int columns = 0;
  int rows = 0;
  std::vector<T> values;
};

}  // namespace qelo
