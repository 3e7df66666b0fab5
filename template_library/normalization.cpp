#include "normalization.h"

#include <algorithm>
#include <cmath>

namespace qelo {
namespace {

constexpr int kRadius = 8;
constexpr int kWindow = 2 * kRadius + 1;
// Below this deviation (grey levels) an area counts as flat: its noise must not
// be blown up to full contrast.
constexpr float kMinimumDeviation = 6.0f;
constexpr float kClamp = 3.0f;

int windowCount(int position, int size) {
  return std::min(position + kRadius, size - 1) - std::max(position - kRadius, 0) + 1;
}

// Running sums of one row over the horizontal window, in three stretches so
// that the middle one, most of the row, tests no window edge.
void horizontalSums(const uint8_t* row, int width, int32_t* sums, int32_t* squares) {
  int32_t sum = 0;
  int32_t square = 0;
  auto enter = [&](int x) {
    sum += row[x];
    square += row[x] * row[x];
  };
  auto leave = [&](int x) {
    sum -= row[x];
    square -= row[x] * row[x];
  };
  for (int x = 0; x < std::min(kRadius, width); ++x) enter(x);
  int x = 0;
  for (; x < width && x <= kRadius; ++x) {  // nothing leaves yet
    if (x + kRadius < width) enter(x + kRadius);
    sums[x] = sum;
    squares[x] = square;
  }
  for (; x < width - kRadius; ++x) {
    enter(x + kRadius);
    leave(x - kRadius - 1);
    sums[x] = sum;
    squares[x] = square;
  }
  for (; x < width; ++x) {  // nothing enters any more
    leave(x - kRadius - 1);
    sums[x] = sum;
    squares[x] = square;
  }
}

}  // namespace

PaddedImage normalizeContrast(const uint8_t* pixels, int width, int height) {
  PaddedImage out(width, height, kFilterMargin);
  // Only the horizontal sums of the rows inside the vertical window are kept,
  // so memory stays proportional to the width.
  std::vector<int32_t> ringSums(static_cast<std::size_t>(kWindow) * width);
  std::vector<int32_t> ringSquares(ringSums.size());
  std::vector<int32_t> columnSums(static_cast<std::size_t>(width), 0);
  std::vector<int32_t> columnSquares(static_cast<std::size_t>(width), 0);
  std::vector<int> horizontalCounts(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) horizontalCounts[x] = windowCount(x, width);

  for (int y = 0; y < height + kRadius; ++y) {
    // The leaving row's slot is the one the entering row reuses.
    int leaving = y - kWindow;
    if (leaving >= 0) {
      std::size_t slot = static_cast<std::size_t>(leaving % kWindow) * width;
      for (int x = 0; x < width; ++x) {
        columnSums[x] -= ringSums[slot + x];
        columnSquares[x] -= ringSquares[slot + x];
      }
    }
    if (y < height) {
      std::size_t slot = static_cast<std::size_t>(y % kWindow) * width;
      horizontalSums(pixels + static_cast<std::size_t>(y) * width, width, &ringSums[slot],
                     &ringSquares[slot]);
      for (int x = 0; x < width; ++x) {
        columnSums[x] += ringSums[slot + x];
        columnSquares[x] += ringSquares[slot + x];
      }
    }
    int outputRow = y - kRadius;
    if (outputRow < 0) continue;
    const uint8_t* source = pixels + static_cast<std::size_t>(outputRow) * width;
    float* target = &out.values[static_cast<std::size_t>(out.index(0, outputRow))];
    int verticalCount = windowCount(outputRow, height);
    for (int x = 0; x < width; ++x) {
      float count = static_cast<float>(horizontalCounts[x] * verticalCount);
      float mean = static_cast<float>(columnSums[x]) / count;
      float variance = static_cast<float>(columnSquares[x]) / count - mean * mean;
      float deviation = std::sqrt(std::max(variance, 0.0f));
      float value = (mean - static_cast<float>(source[x])) / std::max(deviation, kMinimumDeviation);
      target[x] = std::clamp(value, -kClamp, kClamp);
    }
  }
  return out;
}

}  // namespace qelo
