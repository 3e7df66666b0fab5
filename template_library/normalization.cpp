// SPDX-License-Identifier: MIT
#include "normalization.h"

#include <algorithm>
#include <cmath>

#include "vector_paths.h"

namespace qelo {
namespace {

// The window's reach from its centre: 17 x 17 pixels, cut at the image edges.
constexpr int kRadius = 8;
// Below this deviation (grey levels) an area counts as flat: its noise must not
// be blown up to full contrast.
constexpr float kMinimumDeviation = 6.0f;
constexpr float kClamp = 3.0f;
static_assert(kClamp * kNormalizedScale < 32767.0f);
// Added before the conversion, which truncates, so that it rounds to the
// nearest step: the sum is positive for every clamped value.
constexpr float kRoundingOffset = 32768.5f;

int windowCount(int position, int size) {
  return std::min(position + kRadius, size - 1) - std::max(position - kRadius, 0) + 1;
}

// Running sums of the column sums over the horizontal window, in three
// stretches so that the middle one, most of the row, tests no window edge.
void horizontalSums(const int32_t* columnSums, const int32_t* columnSquares, int width,
                    int32_t* sums, int32_t* squares) {
  int32_t sum = 0;
  int32_t square = 0;
  auto enter = [&](int x) {
    sum += columnSums[x];
    square += columnSquares[x];
  };
  auto leave = [&](int x) {
    sum -= columnSums[x];
    square -= columnSquares[x];
  };
  for (int x = 0; x < std::min(kRadius, width); ++x) enter(x);
  int x = 0;
  for (; x < width && x <= kRadius; ++x) {  // nothing leaves yet
    if (x + kRadius < width) enter(x + kRadius);
    sums[x] = sum;
    squares[x] = square;
  }
#if QELO_SSE2
  // Four pixels at a time: the changes of the window sums as it slides, summed
  // within the vector and added to the last pixel's sums. Whole numbers, so the
  // same sums.
  if (x > 0) {
    __m128i lastSums = _mm_set1_epi32(sum);
    __m128i lastSquares = _mm_set1_epi32(square);
    auto slide = [&x](const int32_t* columns, __m128i last, int32_t* out) {
      __m128i change =
          _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + x + kRadius)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + x - kRadius - 1)));
      change = _mm_add_epi32(change, _mm_slli_si128(change, 4));
      change = _mm_add_epi32(change, _mm_slli_si128(change, 8));
      const __m128i slid = _mm_add_epi32(change, last);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), slid);
      return _mm_shuffle_epi32(slid, 0xFF);
    };
    for (; x + 4 <= width - kRadius; x += 4) {
      lastSums = slide(columnSums, lastSums, sums);
      lastSquares = slide(columnSquares, lastSquares, squares);
    }
    sum = _mm_cvtsi128_si32(lastSums);
    square = _mm_cvtsi128_si32(lastSquares);
  }
#endif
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
  PaddedImage out(width, height, kFilterMargin, Interior::WrittenByCaller);
  // The sums over the vertical window of each column are kept up to date row
  // by row, straight from the image: whole numbers, the same sums in any order.
  std::vector<int32_t> columnSums(static_cast<std::size_t>(width), 0);
  std::vector<int32_t> columnSquares(static_cast<std::size_t>(width), 0);
  std::vector<int32_t> windowSums(static_cast<std::size_t>(width));
  std::vector<int32_t> windowSquares(static_cast<std::size_t>(width));
  // Pixel counts are small whole numbers: their products are exact in float.
  std::vector<float> horizontalCounts(static_cast<std::size_t>(width));
  std::vector<float> clamped(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) horizontalCounts[x] = static_cast<float>(windowCount(x, width));
  auto enterRow = [&](int y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      columnSums[x] += row[x];
      columnSquares[x] += row[x] * row[x];
    }
  };
  auto leaveRow = [&](int y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      columnSums[x] -= row[x];
      columnSquares[x] -= row[x] * row[x];
    }
  };
  // One row entering and one leaving, in one sweep of the sums.
  auto slideRows = [&](int entering, int leaving) {
    const uint8_t* newRow = pixels + static_cast<std::size_t>(entering) * width;
    const uint8_t* oldRow = pixels + static_cast<std::size_t>(leaving) * width;
    for (int x = 0; x < width; ++x) {
      columnSums[x] += newRow[x] - oldRow[x];
      columnSquares[x] += newRow[x] * newRow[x] - oldRow[x] * oldRow[x];
    }
  };
  for (int y = 0; y < std::min(kRadius, height); ++y) enterRow(y);
  for (int y = 0; y < height; ++y) {
    const bool enters = y + kRadius < height;
    const bool leaves = y - kRadius - 1 >= 0;
    if (enters && leaves) {
      slideRows(y + kRadius, y - kRadius - 1);
    } else if (enters) {
      enterRow(y + kRadius);
    } else if (leaves) {
      leaveRow(y - kRadius - 1);
    }
    horizontalSums(columnSums.data(), columnSquares.data(), width, windowSums.data(),
                   windowSquares.data());
    const uint8_t* source = pixels + static_cast<std::size_t>(y) * width;
    int16_t* target = &out.values[static_cast<std::size_t>(out.index(0, y))];
    const float verticalCount = static_cast<float>(windowCount(y, height));
    for (int x = 0; x < width; ++x) {
      float count = horizontalCounts[x] * verticalCount;
      float mean = static_cast<float>(windowSums[x]) / count;
      float variance = static_cast<float>(windowSquares[x]) / count - mean * mean;
      float deviation = std::sqrt(std::max(variance, 0.0f));
      float value = (mean - static_cast<float>(source[x])) / std::max(deviation, kMinimumDeviation);
      clamped[x] = std::clamp(value, -kClamp, kClamp);
    }
    // A loop of its own: joined with the clamping, the scaling keeps the
    // compiler from running either several pixels at a time.
    for (int x = 0; x < width; ++x) {
      const float scaled = clamped[x] * kNormalizedScale + kRoundingOffset;
      target[x] = static_cast<int16_t>(static_cast<int32_t>(scaled) - 32768);
    }
  }
  return out;
}

}  // namespace qelo
