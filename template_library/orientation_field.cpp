// SPDX-License-Identifier: MIT
#include "orientation_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "angles.h"
#include "elementary_functions.h"
#include "normalization.h"
#include "rounding.h"
#include "vector_paths.h"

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

// out[i] = (a[i] + 2 b[i] + c[i] + 2) >> 2 for i in [0, count): one axis of the
// 3 x 3 binomial blur, rounded to the nearest step.
void binomialRow(const int16_t* a, const int16_t* b, const int16_t* c, int16_t* out, int count) {
  int i = 0;
#if QELO_SSE2
  // Eight pixels at a time in 16 bits, with the same result: the rounded sum
  // is the average of b and floor((a + c) / 2), rounded up.
  const __m128i signBit = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  for (; i + 8 <= count; i += 8) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i outerHalf =
        _mm_add_epi16(_mm_and_si128(first, last), _mm_srai_epi16(_mm_xor_si128(first, last), 1));
    // The unsigned average, on values shifted by half the range.
    const __m128i sum =
        _mm_avg_epu16(_mm_xor_si128(outerHalf, signBit), _mm_xor_si128(middle, signBit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(sum, signBit));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<int16_t>((a[i] + 2 * b[i] + c[i] + 2) >> 2);
}

// The rows of a padded image, with a row of zeros above and below it.
class PlainRows {
 public:
  explicit PlainRows(const PaddedImage& image)
      : image_(image), zeros_(static_cast<std::size_t>(image.width) + 2, 0) {}
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  // Pixel 0 of row y; pixels -1 and width() read 0.
  const int16_t* row(int y) {
    if (y < 0 || y >= image_.height) return zeros_.data() + 1;
    return &image_.values[static_cast<std::size_t>(image_.index(0, y))];
  }

 private:
  const PaddedImage& image_;
  std::vector<int16_t> zeros_;
};

// The rows of another row source blurred by the 3 x 3 binomial kernel, one axis
// at a time, each rounded to the nearest step, with zeros round the image as
// the source has. Rows are made as they are asked for, in increasing order,
// and only the last few are kept: no whole plane of fresh memory to touch.
template <typename Source>
class BlurredRows {
 public:
  explicit BlurredRows(Source& source)
      : source_(source),
        rowLength_(static_cast<std::size_t>(source.width()) + 2),
        across_(kKept * rowLength_, 0),
        blurred_(kKept * rowLength_, 0),
        zeros_(rowLength_, 0) {
    acrossRow_.fill(kNone);
    blurredRow_.fill(kNone);
  }
  int width() const { return source_.width(); }
  int height() const { return source_.height(); }

  const int16_t* row(int y) {
    if (y < 0 || y >= height()) return zeros_.data() + 1;
    const std::size_t slot = static_cast<std::size_t>(y) % kKept;
    int16_t* out = blurred_.data() + slot * rowLength_ + 1;
    if (blurredRow_[slot] != y) {
      const int16_t* above = acrossOf(y - 1);
      const int16_t* middle = acrossOf(y);
      const int16_t* below = acrossOf(y + 1);
      binomialRow(above, middle, below, out, width());
      blurredRow_[slot] = y;
    }
    return out;
  }

 private:
  static constexpr std::size_t kKept = 8;
  static constexpr int kNone = -2;

  const int16_t* acrossOf(int y) {
    if (y < 0 || y >= height()) return zeros_.data() + 1;
    const std::size_t slot = static_cast<std::size_t>(y) % kKept;
    int16_t* out = across_.data() + slot * rowLength_ + 1;
    if (acrossRow_[slot] != y) {
      const int16_t* in = source_.row(y);
      binomialRow(in - 1, in, in + 1, out, width());
      acrossRow_[slot] = y;
    }
    return out;
  }

  Source& source_;
  std::size_t rowLength_;
  std::vector<int16_t> across_;
  std::vector<int16_t> blurred_;
  std::vector<int16_t> zeros_;
  std::array<int, kKept> acrossRow_{};
  std::array<int, kKept> blurredRow_{};
};

#if QELO_SSE2
// The differences first[i] - second[i] of four stored values, exact in 32
// bits (they span twice the 16-bit range), as floats.
inline __m128 differences(const int16_t* first, const int16_t* second) {
  const __m128i firsts = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
  const __m128i seconds = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second));
  return _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(firsts, seconds),
                                        _mm_set_epi16(-1, 1, -1, 1, -1, 1, -1, 1)));
}

struct FourSums {
  __m128 xxMinusYy = _mm_setzero_ps();
  __m128 twoXy = _mm_setzero_ps();
  __m128 energy = _mm_setzero_ps();
};

// Adds the terms of pixels [4 half, 4 half + 4) of four blocks of a row, from
// pixel `blockStart` on, to `sums`, one block in each lane: the gradients are
// turned round before the terms are formed, so that each lane adds its
// block's terms in pixel order, as the plain loop does.
template <int half>
void addFourBlocksHalf(const int16_t* above, const int16_t* row, const int16_t* below,
                       int blockStart, FourSums& sums) {
  static_assert(kBlockSize == 8);
  __m128 gx[4];  // [block], then [pixel] once turned round
  __m128 gy[4];
  for (int block = 0; block < 4; ++block) {
    const int x = blockStart + block * kBlockSize + 4 * half;
    gx[block] = differences(row + x + 1, row + x - 1);
    gy[block] = differences(below + x, above + x);
  }
  _MM_TRANSPOSE4_PS(gx[0], gx[1], gx[2], gx[3]);
  _MM_TRANSPOSE4_PS(gy[0], gy[1], gy[2], gy[3]);
  const __m128 two = _mm_set1_ps(2.0f);
  for (int pixel = 0; pixel < 4; ++pixel) {
    const __m128 xx = _mm_mul_ps(gx[pixel], gx[pixel]);
    const __m128 yy = _mm_mul_ps(gy[pixel], gy[pixel]);
    sums.xxMinusYy = _mm_add_ps(sums.xxMinusYy, _mm_sub_ps(xx, yy));
    sums.twoXy = _mm_add_ps(sums.twoXy, _mm_mul_ps(_mm_mul_ps(two, gx[pixel]), gy[pixel]));
    sums.energy = _mm_add_ps(sums.energy, _mm_add_ps(xx, yy));
  }
}

// Adds the tensors of four whole blocks of a row, from pixel `blockStart` on.
void addFourBlocks(const int16_t* above, const int16_t* row, const int16_t* below, int blockStart,
                   Tensor* tensor) {
  FourSums sums;
  addFourBlocksHalf<0>(above, row, below, blockStart, sums);
  addFourBlocksHalf<1>(above, row, below, blockStart, sums);
  alignas(16) float parts[3][4];
  _mm_store_ps(parts[0], sums.xxMinusYy);
  _mm_store_ps(parts[1], sums.twoXy);
  _mm_store_ps(parts[2], sums.energy);
  for (int lane = 0; lane < 4; ++lane, ++tensor) {
    tensor->xxMinusYy += parts[0][lane];
    tensor->twoXy += parts[1][lane];
    tensor->energy += parts[2][lane];
  }
}
#endif

// Adds the gradient tensor of pixels [0, count) of a row, given with the rows
// above and below it, to the blocks from `blockRow` on, pixel 0 starting a
// block; pixels -1 and count of the row are read. Each block sums its terms in
// pixel order into a float, which is added to the block's tensor.
void addTensorRow(const int16_t* above, const int16_t* row, const int16_t* below, int count,
                  Tensor* blockRow, float* xxMinusYyTerms, float* twoXyTerms, float* energyTerms) {
  int blockStart = 0;
#if QELO_SSE2
  for (; blockStart + 4 * kBlockSize <= count; blockStart += 4 * kBlockSize) {
    addFourBlocks(above, row, below, blockStart, blockRow + blockStart / kBlockSize);
  }
#endif
  // The blocks left, the terms of their pixels first.
  for (int x = blockStart; x < count; ++x) {
    // Differences of stored values are exact in float.
    float gx = static_cast<float>(row[x + 1] - row[x - 1]);
    float gy = static_cast<float>(below[x] - above[x]);
    xxMinusYyTerms[x] = gx * gx - gy * gy;
    twoXyTerms[x] = 2.0f * gx * gy;
    energyTerms[x] = gx * gx + gy * gy;
  }
  for (; blockStart < count; blockStart += kBlockSize) {
    int blockEnd = std::min(blockStart + kBlockSize, count);
    float xxMinusYy = 0.0f;
    float twoXy = 0.0f;
    float energy = 0.0f;
    auto add = [&](int x) {
      xxMinusYy += xxMinusYyTerms[x];
      twoXy += twoXyTerms[x];
      energy += energyTerms[x];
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

// Block sums of the gradient tensor of an image, taken row by row.
class TensorSums {
 public:
  TensorSums(int width, int height)
      : tensors(blocksFor(width), blocksFor(height)),
        xxMinusYyTerms_(static_cast<std::size_t>(width)),
        twoXyTerms_(static_cast<std::size_t>(width)),
        energyTerms_(static_cast<std::size_t>(width)) {}

  // Adds row y of `rows`, asking for rows y - 1, y and y + 1 in that order.
  // The zeros round the image make the differences at the edges read 0 outside.
  template <typename Rows>
  void addRow(Rows& rows, int y) {
    const int16_t* above = rows.row(y - 1);
    const int16_t* row = rows.row(y);
    const int16_t* below = rows.row(y + 1);
    addTensorRow(above, row, below, static_cast<int>(xxMinusYyTerms_.size()),
                 &tensors.at(0, y / kBlockSize), xxMinusYyTerms_.data(), twoXyTerms_.data(),
                 energyTerms_.data());
  }

  Grid<Tensor> tensors;

 private:
  std::vector<float> xxMinusYyTerms_;
  std::vector<float> twoXyTerms_;
  std::vector<float> energyTerms_;
};

// A rectangle of an image's pixels, [left, right) x [top, bottom), held row by
// row.
struct Window {
  Window(int windowLeft, int windowTop, int windowRight, int windowBottom)
      : left(windowLeft),
        top(windowTop),
        width(windowRight - windowLeft),
        values(static_cast<std::size_t>(width) * (windowBottom - windowTop)) {}
  int16_t* at(int x, int y) {
    return &values[static_cast<std::size_t>(y - top) * width + (x - left)];
  }
  const int16_t* at(int x, int y) const {
    return &values[static_cast<std::size_t>(y - top) * width + (x - left)];
  }

  int left;
  int top;
  int width;
  std::vector<int16_t> values;
};

// The padded normalised image, which reads 0 within its margin.
struct PaddedPixels {
  const PaddedImage& image;
  const int16_t* at(int x, int y) const {
    return &image.values[static_cast<std::size_t>(image.index(x, y))];
  }
};

// `source` blurred by the 3 x 3 binomial over [left, right) x [top, bottom),
// as BlurredRows makes it: across, then down, each rounded, and 0 outside the
// image. The source holds one pixel more on every side and reads 0 outside the
// image too.
template <typename Pixels>
Window blurredWindow(const Pixels& source, int left, int top, int right, int bottom, int imageWidth,
                     int imageHeight) {
  Window out(left, top, right, bottom);
  const int first = std::max(left, 0);
  const int count = std::min(right, imageWidth) - first;
  if (count <= 0) return out;
  // The last three rows blurred across, pixel `first` at index 0.
  std::vector<int16_t> across(static_cast<std::size_t>(count) * 3);
  auto acrossRow = [&](int y) {
    int16_t* target = &across[static_cast<std::size_t>((y - top + 3) % 3) * count];
    const int16_t* in = source.at(first, y);
    binomialRow(in - 1, in, in + 1, target, count);
    return static_cast<const int16_t*>(target);
  };
  const int16_t* above = acrossRow(top - 1);
  const int16_t* middle = acrossRow(top);
  for (int y = top; y < bottom; ++y) {
    const int16_t* below = acrossRow(y + 1);
    if (y >= 0 && y < imageHeight) binomialRow(above, middle, below, out.at(first, y), count);
    above = middle;
    middle = below;
  }
  return out;
}

// Adds to `tensors` the gradient tensors of the image blurred twice over the
// blocks [firstColumn, lastColumn] of block row `row`.
void addTwiceBlurredTensors(const PaddedImage& image, int row, int firstColumn, int lastColumn,
                            Grid<Tensor>& tensors) {
  const int left = firstColumn * kBlockSize;
  const int right = std::min((lastColumn + 1) * kBlockSize, image.width);
  const int top = row * kBlockSize;
  const int bottom = std::min(top + kBlockSize, image.height);
  const Window once = blurredWindow(PaddedPixels{image}, left - 2, top - 2, right + 2, bottom + 2,
                                    image.width, image.height);
  const Window twice =
      blurredWindow(once, left - 1, top - 1, right + 1, bottom + 1, image.width, image.height);
  const std::size_t count = static_cast<std::size_t>(right - left);
  std::vector<float> terms(3 * count);
  for (int y = top; y < bottom; ++y) {
    addTensorRow(twice.at(left, y - 1), twice.at(left, y), twice.at(left, y + 1),
                 static_cast<int>(count), &tensors.at(firstColumn, row), terms.data(),
                 terms.data() + count, terms.data() + 2 * count);
  }
}

// The coherence of the summed tensors of the 3 x 3 blocks about a block.
double coherenceOf(const Tensor& near) {
  // Energies are sums of squared stored values.
  constexpr double kFlatEnergy = 1e-6 * kNormalizedScale * kNormalizedScale;
  return near.energy > kFlatEnergy ? hypotenuse(near.xxMinusYy, near.twoXy) / near.energy : 0.0;
}

Tensor nearSum(const Grid<Tensor>& tensors, int column, int row) {
  Tensor sum;
  for (int r = std::max(0, row - 1); r <= std::min(tensors.rows - 1, row + 1); ++r) {
    for (int c = std::max(0, column - 1); c <= std::min(tensors.columns - 1, column + 1); ++c) {
      const Tensor& tensor = tensors.at(c, r);
      sum.xxMinusYy += tensor.xxMinusYy;
      sum.twoXy += tensor.twoXy;
      sum.energy += tensor.energy;
    }
  }
  return sum;
}

struct DoubledDirection {
  double x = 0.0;
  double y = 0.0;
};

// The weighted sums of the gradient tensors' doubled-angle parts over the
// blocks within `reach` of a block, only those inside the grid, in row order.
DoubledDirection smoothedDirection(const Grid<Tensor>& tensors, int column, int row, int reach) {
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
    }
  }
  return sum;
}

}  // namespace

OrientationField estimateOrientation(const PaddedImage& normalized) {
  const int columns = blocksFor(normalized.width);
  const int rows = blocksFor(normalized.height);
  // The field first, so that the passing buffers after it go back to the top
  // of the heap and the later planes reuse their pages.
  OrientationField field{Grid<float>(columns, rows), Grid<float>(columns, rows),
                         Grid<float>(columns, rows)};
  PlainRows plain(normalized);
  BlurredRows<PlainRows> once(plain);
  TensorSums plainSums(normalized.width, normalized.height);
  TensorSums onceSums(normalized.width, normalized.height);
  // One pass down the image: the blurred rows asked for stay within the few
  // that the blur keeps.
  for (int y = 0; y < normalized.height; ++y) {
    plainSums.addRow(plain, y);
    onceSums.addRow(once, y);
  }
  const Grid<Tensor>& plainTensors = plainSums.tensors;
  const Grid<Tensor>& tensors = onceSums.tensors;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      DoubledDirection smooth = smoothedDirection(tensors, column, row, kNarrowReach);
      const double coherence = coherenceOf(nearSum(plainTensors, column, row));
      field.coherence.at(column, row) = static_cast<float>(coherence);
      // Where pores, dots or scratches leave the gradients about a block
      // without a clear direction, a wider neighbourhood gives it; elsewhere
      // the narrow one follows the curvature near cores and deltas.
      if (coherence < kWideSmoothingBelow) {
        smooth = smoothedDirection(tensors, column, row, kWideReach);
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

Grid<float> blurredCoherence(const PaddedImage& normalized, const Grid<uint8_t>& wanted) {
  Grid<float> coherence(wanted.columns, wanted.rows, 0.0f);
  // The tensors of the blocks about each wanted one, made a run of blocks at a time.
  Grid<uint8_t> needed(wanted.columns, wanted.rows, 0);
  for (int row = 0; row < wanted.rows; ++row) {
    for (int column = 0; column < wanted.columns; ++column) {
      if (!wanted.at(column, row)) continue;
      for (int r = std::max(0, row - 1); r <= std::min(wanted.rows - 1, row + 1); ++r) {
        for (int c = std::max(0, column - 1); c <= std::min(wanted.columns - 1, column + 1); ++c) {
          needed.at(c, r) = 1;
        }
      }
    }
  }
  Grid<Tensor> tensors(wanted.columns, wanted.rows);
  for (int row = 0; row < needed.rows; ++row) {
    for (int column = 0; column < needed.columns;) {
      if (!needed.at(column, row)) {
        ++column;
        continue;
      }
      int last = column;
      while (last + 1 < needed.columns && needed.at(last + 1, row)) ++last;
      addTwiceBlurredTensors(normalized, row, column, last, tensors);
      column = last + 1;
    }
  }
  for (int row = 0; row < wanted.rows; ++row) {
    for (int column = 0; column < wanted.columns; ++column) {
      if (wanted.at(column, row)) {
        coherence.at(column, row) = static_cast<float>(coherenceOf(nearSum(tensors, column, row)));
      }
    }
  }
  return coherence;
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

bool runsAlongRidges(const OrientationField& field, int x0, int y0, int x1, int y1, double cosine) {
  const int chordX = x1 - x0;
  const int chordY = y1 - y0;
  const int squaredLength = chordX * chordX + chordY * chordY;
  if (squaredLength == 0) return false;
  const SineCosine along = sineCosine(ridgeDirectionAt(field, 0.5 * (x0 + x1), 0.5 * (y0 + y1)));
  const double projection = chordX * along.cosine + chordY * along.sine;
  return projection * projection >= cosine * cosine * squaredLength;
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
    // The angle is below a full turn but for its rough error: only the last
    // bin's upper half wraps, without a division.
    if (std::abs(position - nearest) < 0.499 && nearest <= bins) {
      return nearest < bins ? nearest : 0;
    }
  }
  return roundToInt(directionOf(cos2, sin2) / kPi * bins) % bins;
}

int ridgeDirectionBin(const OrientationField& field, double x, double y, int bins) {
  return ridgeDirectionBin(field, blockBlend(x, field.cos2.columns), blockBlend(y, field.cos2.rows),
                           bins);
}

#if QELO_SSE2
namespace {

// `whereTrue` in the lanes where `mask` is all ones, `otherwise` elsewhere.
__m128d select(__m128d mask, __m128d whereTrue, __m128d otherwise) {
  return _mm_or_pd(_mm_and_pd(mask, whereTrue), _mm_andnot_pd(mask, otherwise));
}

// The blend of `grid` between the block centres about two pixels of a row,
// each lane by the steps of doubledDirectionAt.
__m128d blendPair(const Grid<float>& grid, const BlockBlend& first, const BlockBlend& second,
                  const BlockBlend& alongY, __m128d tx, __m128d ty) {
  const __m128d one = _mm_set1_pd(1.0);
  auto at = [&grid](int column, int row) { return static_cast<double>(grid.at(column, row)); };
  const __m128d topLeft = _mm_set_pd(at(second.first, alongY.first), at(first.first, alongY.first));
  const __m128d topRight =
      _mm_set_pd(at(second.second, alongY.first), at(first.second, alongY.first));
  const __m128d bottomLeft =
      _mm_set_pd(at(second.first, alongY.second), at(first.first, alongY.second));
  const __m128d bottomRight =
      _mm_set_pd(at(second.second, alongY.second), at(first.second, alongY.second));
  const __m128d restX = _mm_sub_pd(one, tx);
  const __m128d top = _mm_add_pd(_mm_mul_pd(topLeft, restX), _mm_mul_pd(topRight, tx));
  const __m128d bottom = _mm_add_pd(_mm_mul_pd(bottomLeft, restX), _mm_mul_pd(bottomRight, tx));
  return _mm_add_pd(_mm_mul_pd(top, _mm_sub_pd(one, ty)), _mm_mul_pd(bottom, ty));
}

// roughFullAngle of two lanes, each choice made by a mask instead of a branch.
__m128d roughFullAnglePair(__m128d x, __m128d y) {
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d absX = _mm_andnot_pd(signBit, x);
  const __m128d absY = _mm_andnot_pd(signBit, y);
  const __m128d steep = _mm_cmpgt_pd(absY, absX);  // where roughFullAngle takes absX / absY
  const __m128d ratio = _mm_div_pd(select(steep, absX, absY), select(steep, absY, absX));
  const __m128d square = _mm_mul_pd(ratio, ratio);
  __m128d sum = _mm_add_pd(_mm_set1_pd(-0.0851330), _mm_mul_pd(square, _mm_set1_pd(0.0208351)));
  sum = _mm_add_pd(_mm_set1_pd(0.1801410), _mm_mul_pd(square, sum));
  sum = _mm_add_pd(_mm_set1_pd(-0.3302995), _mm_mul_pd(square, sum));
  sum = _mm_add_pd(_mm_set1_pd(0.9998660), _mm_mul_pd(square, sum));
  const __m128d flat = _mm_mul_pd(ratio, sum);
  const __m128d zero = _mm_setzero_pd();
  __m128d angle = select(steep, _mm_sub_pd(_mm_set1_pd(kPi / 2.0), flat), flat);
  angle = select(_mm_cmplt_pd(x, zero), _mm_sub_pd(_mm_set1_pd(kPi), angle), angle);
  return select(_mm_cmplt_pd(y, zero), _mm_sub_pd(_mm_set1_pd(kTwoPi), angle), angle);
}

}  // namespace
#endif

void ridgeDirectionBins(const OrientationField& field, const BlockBlend* alongX,
                        const uint8_t* wanted, std::size_t count, const BlockBlend& alongY,
                        int bins, uint8_t* out) {
  std::size_t i = 0;
#if QELO_SSE2
  const __m128d ty = _mm_set1_pd(alongY.share);
  const __m128d zero = _mm_setzero_pd();
  for (; i + 2 <= count; i += 2) {
    if (!wanted[i] && !wanted[i + 1]) continue;
    const BlockBlend& first = alongX[i];
    const BlockBlend& second = alongX[i + 1];
    const __m128d tx = _mm_set_pd(second.share, first.share);
    const __m128d sin2 = blendPair(field.sin2, first, second, alongY, tx, ty);
    const __m128d cos2 = blendPair(field.cos2, first, second, alongY, tx, ty);
    const __m128d position =
        _mm_mul_pd(roughFullAnglePair(cos2, sin2), _mm_set1_pd(bins / kTwoPi));
    const __m128i nearest = _mm_cvttpd_epi32(_mm_add_pd(position, _mm_set1_pd(0.5)));
    const __m128d distance =
        _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(position, _mm_cvtepi32_pd(nearest)));
    // As in ridgeDirectionBin: settled unless a part is 0 or the direction
    // lies too near a rounding boundary.
    const __m128d settled =
        _mm_and_pd(_mm_cmplt_pd(distance, _mm_set1_pd(0.499)),
                   _mm_and_pd(_mm_cmpneq_pd(cos2, zero), _mm_cmpneq_pd(sin2, zero)));
    const int settledLanes = _mm_movemask_pd(settled);
    alignas(16) int32_t nearestBins[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(nearestBins), nearest);
    for (std::size_t lane = 0; lane < 2; ++lane) {
      if (!wanted[i + lane]) continue;
      const int bin = nearestBins[lane];
      out[i + lane] = static_cast<uint8_t>(
          ((settledLanes >> lane) & 1) != 0 && bin <= bins
              ? (bin < bins ? bin : 0)
              : ridgeDirectionBin(field, alongX[i + lane], alongY, bins));
    }
  }
#endif
  for (; i < count; ++i) {
    if (wanted[i]) out[i] = static_cast<uint8_t>(ridgeDirectionBin(field, alongX[i], alongY, bins));
  }
}

}  // namespace qelo
