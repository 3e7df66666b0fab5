// SPDX-License-Identifier: MIT
#include "segmentation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "orientation_field.h"
#include "vector_paths.h"

namespace qelo {
namespace {

// A block needs at least this grey-level deviation about it to hold ridges: a
// plain background's sensor noise stays below it, while the ridges of a faint
// print may swing by no more than a few grey levels.
constexpr float kMinimumContrast = 4.0f;
// and this coherence: random texture stays well below it even over 24 x 24 pixels.
constexpr float kMinimumCoherence = 0.15f;
constexpr double kSecondaryAreaShare = 0.25;
// Some sensors show a streaked background whose contrast passes the fixed
// minimum; a block also needs this share of the contrast that a tenth of the
// image's blocks reach, which the finger's ridges set.
constexpr float kRelativeContrast = 0.25f;
constexpr std::size_t kContrastPercentile = 90;
// Blocks found only in the blurred image count this many blocks inside their area.
constexpr int kFaintAreaInset = 2;

// The grey values of each block summed, and their squares. Whole numbers: a
// block's sums fit an int and convert to double exactly.
struct BlockSums {
  Grid<int32_t> sums;
  Grid<int32_t> squares;
};

BlockSums blockSums(const uint8_t* pixels, int width, int height) {
  const int columns = blocksFor(width);
  const int rows = blocksFor(height);
  Grid<int32_t> sums(columns, rows);
  Grid<int32_t> squares(columns, rows);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
    int32_t* sumRow = &sums.at(0, y / kBlockSize);
    int32_t* squareRow = &squares.at(0, y / kBlockSize);
    int column = 0;
#if QELO_SSE2
    // Two whole blocks at a time: the sums of the bytes of each half, and of
    // their squares, whole numbers as below.
    static_assert(kBlockSize == 8);
    const __m128i zero = _mm_setzero_si128();
    for (; (column + 2) * kBlockSize <= width; column += 2) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + column * kBlockSize));
      const __m128i byteSums = _mm_sad_epu8(bytes, zero);
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      const __m128i high = _mm_unpackhi_epi8(bytes, zero);
      // Pairs of squares side by side, then each half's four pair sums added.
      __m128i lowSquares = _mm_madd_epi16(low, low);
      __m128i highSquares = _mm_madd_epi16(high, high);
      lowSquares = _mm_add_epi32(lowSquares, _mm_srli_si128(lowSquares, 8));
      highSquares = _mm_add_epi32(highSquares, _mm_srli_si128(highSquares, 8));
      lowSquares = _mm_add_epi32(lowSquares, _mm_srli_si128(lowSquares, 4));
      highSquares = _mm_add_epi32(highSquares, _mm_srli_si128(highSquares, 4));
      sumRow[column] += _mm_cvtsi128_si32(byteSums);
      sumRow[column + 1] += _mm_cvtsi128_si32(_mm_srli_si128(byteSums, 8));
      squareRow[column] += _mm_cvtsi128_si32(lowSquares);
      squareRow[column + 1] += _mm_cvtsi128_si32(highSquares);
    }
#endif
    for (; column < columns; ++column) {
      const uint8_t* block = row + column * kBlockSize;
      const int blockWidth = std::min(kBlockSize, width - column * kBlockSize);
      int32_t sum = 0;
      int32_t square = 0;
      if (blockWidth == kBlockSize) {  // a fixed count the compiler unrolls
        for (int x = 0; x < kBlockSize; ++x) {
          sum += block[x];
          square += block[x] * block[x];
        }
      } else {
        for (int x = 0; x < blockWidth; ++x) {
          sum += block[x];
          square += block[x] * block[x];
        }
      }
      sumRow[column] += sum;
      squareRow[column] += square;
    }
  }
  return {std::move(sums), std::move(squares)};
}

// The grey-level deviation of each block together with its eight neighbours,
// cut at the image edges.
Grid<float> blockContrast(const uint8_t* pixels, int width, int height) {
  const int columns = blocksFor(width);
  const int rows = blocksFor(height);
  const BlockSums blocks = blockSums(pixels, width, height);
  Grid<int> counts(columns, rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int blockWidth = std::min(kBlockSize, width - column * kBlockSize);
      int blockHeight = std::min(kBlockSize, height - row * kBlockSize);
      counts.at(column, row) = blockWidth * blockHeight;
    }
  }
  // Blocks outside add exact zeros to the non-negative sums: the same sums as
  // leaving them out.
  const Grid<int32_t> borderedSums = withZeroBorder(blocks.sums);
  const Grid<int32_t> borderedSquares = withZeroBorder(blocks.squares);
  const Grid<int> borderedCounts = withZeroBorder(counts);
  Grid<float> contrast(columns, rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      double sum = 0.0;
      double square = 0.0;
      double count = 0.0;
      for (int dy = 0; dy <= 2; ++dy) {
        for (int dx = 0; dx <= 2; ++dx) {
          sum += borderedSums.at(column + dx, row + dy);
          square += borderedSquares.at(column + dx, row + dy);
          count += borderedCounts.at(column + dx, row + dy);
        }
      }
      double mean = sum / count;
      contrast.at(column, row) =
          static_cast<float>(std::sqrt(std::max(square / count - mean * mean, 0.0)));
    }
  }
  return contrast;
}

float contrastThreshold(const Grid<float>& contrast) {
  std::vector<float> sorted = contrast.values;
  const std::size_t rank = sorted.size() * kContrastPercentile / 100;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
  return std::max(kMinimumContrast, kRelativeContrast * sorted[rank]);
}

// Where the finger runs past the image edge, the blocks beyond it vote as
// their mirror images inside would: counted as background, they kept every
// corner block and most edge blocks of such a finger out of it. Mirrored,
// bozorth3's EER over the public sets and their copies fell 3.67 -> 3.59 %
// (fvc2002_db1_b 3.01 -> 2.25 %; fvc2002_db4_b rose 1.57 -> 1.92 %, its
// noisy blotches at the edge taken in).
Grid<uint8_t> majoritySmoothed(const Grid<uint8_t>& mask) {
  auto reflected = [](int index, int size) {
    if (size == 1) return 0;
    if (index < 0) return 1;
    return index >= size ? size - 2 : index;
  };
  Grid<uint8_t> smoothed(mask.columns, mask.rows);
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      int votes = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          votes += mask.at(reflected(column + dx, mask.columns), reflected(row + dy, mask.rows));
        }
      }
      smoothed.at(column, row) = votes >= 5 ? 1 : 0;
    }
  }
  return smoothed;
}

// Labels the 4-connected areas of blocks whose value is `value`; returns the
// label grid (0 for other blocks) and fills `sizes` (index = label).
Grid<int> labelAreas(const Grid<uint8_t>& mask, uint8_t value, std::vector<int>& sizes) {
  Grid<int> labels(mask.columns, mask.rows, 0);
  sizes.assign(1, 0);
  std::vector<std::pair<int, int>> stack;
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      if (mask.at(column, row) != value || labels.at(column, row) != 0) continue;
      int label = static_cast<int>(sizes.size());
      sizes.push_back(0);
      stack.assign(1, {column, row});
      labels.at(column, row) = label;
      while (!stack.empty()) {
        auto [c, r] = stack.back();
        stack.pop_back();
        ++sizes[label];
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
          int nc = c + step[0];
          int nr = r + step[1];
          if (mask.contains(nc, nr) && mask.at(nc, nr) == value && labels.at(nc, nr) == 0) {
            labels.at(nc, nr) = label;
            stack.push_back({nc, nr});
          }
        }
      }
    }
  }
  return labels;
}

// Background areas that do not touch the image edge are holes in the finger
// (cores, deltas, scars): they become foreground.
void fillHoles(Grid<uint8_t>& mask) {
  std::vector<int> sizes;
  Grid<int> labels = labelAreas(mask, 0, sizes);
  std::vector<uint8_t> touchesEdge(sizes.size(), 0);
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      bool edge = row == 0 || column == 0 || row == mask.rows - 1 || column == mask.columns - 1;
      if (edge && labels.at(column, row) != 0) touchesEdge[labels.at(column, row)] = 1;
    }
  }
  for (std::size_t i = 0; i < mask.values.size(); ++i) {
    int label = labels.values[i];
    if (label != 0 && !touchesEdge[label]) mask.values[i] = 1;
  }
}

// Keeps the largest area and every other area of at least
// kSecondaryAreaShare of its size: a finger split by a dry band or a crease
// gives two large areas, while smudges and noise give small ones.
void keepMainAreas(Grid<uint8_t>& mask) {
  std::vector<int> sizes;
  Grid<int> labels = labelAreas(mask, 1, sizes);
  if (sizes.size() <= 1) return;
  const int largest = *std::max_element(sizes.begin() + 1, sizes.end());
  for (std::size_t i = 0; i < mask.values.size(); ++i) {
    int label = labels.values[i];
    mask.values[i] = label != 0 && sizes[static_cast<std::size_t>(label)] >= kSecondaryAreaShare * largest ? 1 : 0;
  }
}

Grid<uint8_t> eroded(const Grid<uint8_t>& mask) {
  const Grid<uint8_t> bordered = withZeroBorder(mask);
  Grid<uint8_t> inner(mask.columns, mask.rows);
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      bool all = true;
      for (int dy = 0; dy <= 2; ++dy) {
        for (int dx = 0; dx <= 2; ++dx) all = all && bordered.at(column + dx, row + dy) != 0;
      }
      inner.at(column, row) = all ? 1 : 0;
    }
  }
  return inner;
}

// Blocks with the contrast of ridges and one of the coherences at least
// kMinimumCoherence, smoothed by majority.
Grid<uint8_t> ridgeBlocks(const Grid<float>& contrast, float minimumContrast,
                          const Grid<float>& coherence, const Grid<float>* blurredCoherence) {
  Grid<uint8_t> mask(coherence.columns, coherence.rows);
  for (std::size_t i = 0; i < mask.values.size(); ++i) {
    const bool coherent = coherence.values[i] >= kMinimumCoherence ||
                          (blurredCoherence != nullptr &&
                           blurredCoherence->values[i] >= kMinimumCoherence);
    mask.values[i] = contrast.values[i] >= minimumContrast && coherent ? 1 : 0;
  }
  return majoritySmoothed(majoritySmoothed(mask));
}

}  // namespace

Segmentation segmentForeground(const uint8_t* pixels, int width, int height,
                               const Grid<float>& coherence, const PaddedImage& normalized) {
  Segmentation result;
  result.contrast = blockContrast(pixels, width, height);
  const float minimumContrast = contrastThreshold(result.contrast);
  Grid<uint8_t> mask = ridgeBlocks(result.contrast, minimumContrast, coherence, nullptr);
  // Faint ridges strewn with pores (a light touch on some sensors) show their
  // direction only once blurred. So does the noise beside a finger, and ridges
  // fading out at its outline, where their endings would pass for minutiae:
  // such blocks count only well inside an area of them. The blurred image
  // decides only blocks with the contrast of ridges but too little coherence.
  Grid<uint8_t> undecided(coherence.columns, coherence.rows);
  for (std::size_t i = 0; i < undecided.values.size(); ++i) {
    const bool ridgeContrast = result.contrast.values[i] >= minimumContrast;
    undecided.values[i] = ridgeContrast && coherence.values[i] < kMinimumCoherence ? 1 : 0;
  }
  const Grid<float> blurred = blurredCoherence(normalized, undecided);
  Grid<uint8_t> faint = ridgeBlocks(result.contrast, minimumContrast, coherence, &blurred);
  for (int step = 0; step < kFaintAreaInset; ++step) faint = eroded(faint);
  for (std::size_t i = 0; i < mask.values.size(); ++i) mask.values[i] |= faint.values[i];
  fillHoles(mask);
  keepMainAreas(mask);
  result.interior = eroded(mask);
  result.foreground = std::move(mask);
  return result;
}

}  // namespace qelo
