// SPDX-License-Identifier: MIT
#pragma once
/// The working images of the extractor: fixed-point planes with a zero margin,
/// binary pixel maps and per-block grids.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qelo {

/// Side of the square blocks in which orientation, period and foreground are
/// estimated, in pixels.
constexpr int kBlockSize = 8;

/// Number of blocks needed to cover `pixels` pixels.
inline int blocksFor(int pixels) { return (pixels + kBlockSize - 1) / kBlockSize; }

/// An allocator that leaves new elements of a plain type uninitialised, for
/// planes that are written in full before they are read.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

/// Whether a new image's pixels start at zero or the caller writes every one
/// itself.
enum class Interior { Zero, WrittenByCaller };

/// An image of 16-bit fixed-point values surrounded by `margin` pixels of zero,
/// so that filters reaching at most `margin` pixels past an edge need no bounds
/// checks. Half the size of a float plane: fewer fresh pages for every
/// conversion to touch.
struct PaddedImage {
  /// With Interior::WrittenByCaller only the margin is zeroed.
  PaddedImage(int imageWidth, int imageHeight, int imageMargin, Interior interior = Interior::Zero)
      : width(imageWidth),
        height(imageHeight),
        margin(imageMargin),
        stride(imageWidth + 2 * imageMargin),
        values(static_cast<std::size_t>(stride) * (imageHeight + 2 * imageMargin)) {
    if (interior == Interior::Zero) {
      std::fill(values.begin(), values.end(), int16_t{0});
      return;
    }
    int16_t* const first = values.data();
    const std::size_t marginRows = static_cast<std::size_t>(margin) * stride;
    std::fill(first, first + marginRows, int16_t{0});
    std::fill(first + values.size() - marginRows, first + values.size(), int16_t{0});
    for (int y = 0; y < height; ++y) {
      int16_t* row = first + index(0, y);
      std::fill(row - margin, row, int16_t{0});
      std::fill(row + width, row + width + margin, int16_t{0});
    }
  }
  /// Where pixel (x, y) lies in `values`; x and y reach into the margin down
  /// to -margin.
  std::ptrdiff_t index(int x, int y) const {
    return static_cast<std::ptrdiff_t>(y + margin) * stride + x + margin;
  }
  /// The stored value of pixel (x, y).
  int16_t at(int x, int y) const { return values[static_cast<std::size_t>(index(x, y))]; }

  int width;
  int height;
  int margin;
  int stride;
  std::vector<int16_t, UninitialisedAllocator<int16_t>> values;
};

/// A map of 0/1 pixels with a one-pixel border of 0, so that the 8 neighbours
/// of every image pixel can be read without bounds checks.
struct BinaryImage {
  BinaryImage(int imageWidth, int imageHeight)
      : width(imageWidth),
        height(imageHeight),
        stride(imageWidth + 2),
        values(static_cast<std::size_t>(stride) * (imageHeight + 2), 0) {}
  /// Where pixel (x, y) lies in `values`; x and y reach into the border down
  /// to -1.
  std::ptrdiff_t index(int x, int y) const {
    return static_cast<std::ptrdiff_t>(y + 1) * stride + x + 1;
  }
  /// The pixel (x, y): 1 or 0.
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
  /// Whether block (column, row) lies inside the grid.
  bool contains(int column, int row) const {
    return column >= 0 && row >= 0 && column < columns && row < rows;
  }
  /// The value of block (column, row), which must lie inside the grid.
  T& at(int column, int row) { return values[static_cast<std::size_t>(row) * columns + column]; }
  const T& at(int column, int row) const {
    return values[static_cast<std::size_t>(row) * columns + column];
  }

  int columns = 0;
  int rows = 0;
  std::vector<T> values;
};

/// `grid` inside a border of one block of T() on every side: block (c, r) of
/// `grid` is block (c + 1, r + 1) of the result, so that 3 x 3 neighbourhoods
/// need no bounds checks and read T() outside.
template <typename T>
Grid<T> withZeroBorder(const Grid<T>& grid) {
  Grid<T> bordered(grid.columns + 2, grid.rows + 2, T());
  for (int row = 0; row < grid.rows; ++row) {
    std::copy(&grid.values[static_cast<std::size_t>(row) * grid.columns],
              &grid.values[static_cast<std::size_t>(row) * grid.columns] + grid.columns,
              &bordered.at(1, row + 1));
  }
  return bordered;
}

}  // namespace qelo
