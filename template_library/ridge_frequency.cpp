// SPDX-License-Identifier: MIT
#include "ridge_frequency.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "elementary_functions.h"
#include "normalization.h"
#include "vector_paths.h"

namespace qelo {
namespace {

constexpr int kSignatureLength = 32;   // samples across the ridges
constexpr int kSignatureWidth = 9;     // samples averaged along the ridges
constexpr float kDefaultPeriod = 9.0f;  // about 500 dpi
// Where the peaks of the profiles lie this much closer, over the image, than
// their autocorrelation says, pores and grain show as peaks. On smooth prints
// the two measures differ by a few per cent; on grainy sensors' prints mostly
// by 8 to 50 per cent.
constexpr float kPoresShowRatio = 1.08f;

float medianOr(std::vector<float>& values, float otherwise) {
  if (values.empty()) return otherwise;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

int16_t sampleOrZero(const PaddedImage& image, int x, int y) {
  if (x < -image.margin || y < -image.margin || x >= image.width + image.margin ||
      y >= image.height + image.margin) {
    return 0;
  }
  return image.values[static_cast<std::size_t>(image.index(x, y))];
}

// The integer nearest to `value`, halves away from zero, as roundToInt gives
// it, but without a branch: the sample positions' fractions fall anywhere,
// so a branch on them would be mispredicted about every other time.
int roundWithoutBranch(double value) {
  const int truncated = static_cast<int>(value);
  const double fraction = value - static_cast<double>(truncated);
  return truncated + static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5);
}

#if QELO_SSE2
// roundWithoutBranch of both lanes, in lanes 0 and 1 of the result.
__m128i roundPairWithoutBranch(__m128d values) {
  const __m128i truncated = _mm_cvttpd_epi32(values);
  const __m128d fraction = _mm_sub_pd(values, _mm_cvtepi32_pd(truncated));
  // Comparisons give all ones (-1) in each 64-bit lane where true; the low
  // halves of the lanes, side by side, count the steps.
  const __m128d up = _mm_cmpge_pd(fraction, _mm_set1_pd(0.5));
  const __m128d down = _mm_cmple_pd(fraction, _mm_set1_pd(-0.5));
  const __m128i steps = _mm_sub_epi32(_mm_castpd_si128(down), _mm_castpd_si128(up));
  return _mm_add_epi32(truncated, _mm_shuffle_epi32(steps, _MM_SHUFFLE(3, 3, 2, 0)));
}
#endif

// The mean distance between the peaks of a smoothed profile, or 0 when it
// does not look like a ridge pattern.
float peakSpacing(const float* signature) {
  int firstPeak = -1;
  int lastPeak = -1;
  int peaks = 0;
  float peakSum = 0.0f;
  float valleySum = 0.0f;
  int valleys = 0;
  // Peaks and valleys fall where the profile makes them: counted and summed
  // by masks and products with 0 or 1, not by branches, which would be
  // mispredicted about as often as taken. Adding 0 leaves a sum as it is.
  for (int k = 1; k < kSignatureLength - 1; ++k) {
    const float here = signature[k];
    const int peak = (here > signature[k - 1]) & (here >= signature[k + 1]);
    const int valley = (here < signature[k - 1]) & (here <= signature[k + 1]);
    firstPeak += (k - firstPeak) & -(peak & (firstPeak < 0));
    lastPeak += (k - lastPeak) & -peak;
    peaks += peak;
    peakSum += here * static_cast<float>(peak);
    valleys += valley;
    valleySum += here * static_cast<float>(valley);
  }
  if (peaks < 2 || valleys < 1) return 0.0f;
  // Peaks must stand out of the valleys, or the profile is noise. The
  // signature holds stored values of the normalised image.
  constexpr float kLeastContrast = 0.5f * kNormalizedScale;
  if (peakSum / static_cast<float>(peaks) - valleySum / static_cast<float>(valleys) <
      kLeastContrast) {
    return 0.0f;
  }
  float period = static_cast<float>(lastPeak - firstPeak) / static_cast<float>(peaks - 1);
  if (period < kMinimumRidgePeriod || period > kMaximumRidgePeriod) return 0.0f;
  return period;
}

// The profile's autocorrelation, worked out for four lags at a time and only
// as far as it is read: the search for the first peak mostly stops near the
// ridge period, half way to the longest lag. Each lag's sum takes its
// products in the order of the profile; the zeros after the profile add
// nothing to the shorter sums of the longer lags, so every value is the one
// a sum over the overlap alone gives.
class Autocorrelation {
 public:
  static constexpr int kLongestLag = static_cast<int>(kMaximumRidgePeriod) + 1;
  static_assert(kLongestLag < kSignatureLength);

  explicit Autocorrelation(const float* signature) {
    float mean = 0.0f;
    for (int k = 0; k < kSignatureLength; ++k) mean += signature[k];
    mean /= kSignatureLength;
    for (int k = 0; k < kSignatureLength; ++k) centred_[k] = signature[k] - mean;
  }

  /// The mean product of the profile with itself shifted by `lag`, which is
  /// at most kLongestLag.
  float operator()(int lag) {
    while (known_ <= lag) addLags();
    return values_[lag];
  }

 private:
  static constexpr int kLanes = 4;
  using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

  void addLags() {
    const int first = known_;
    Lanes sums = {};
    for (int k = 0; k + first < kSignatureLength; ++k) {
      Lanes shifted;
      std::memcpy(&shifted, centred_ + k + first, sizeof shifted);
      const float value = centred_[k];
      sums += Lanes{value, value, value, value} * shifted;
    }
    const auto length = static_cast<float>(kSignatureLength - first);
    const Lanes lengths = {length, length - 1.0f, length - 2.0f, length - 3.0f};
    const Lanes means = sums / lengths;
    std::memcpy(values_ + first, &means, sizeof means);
    known_ += kLanes;
  }

  float centred_[kSignatureLength + kLanes] = {};
  float values_[kLongestLag + kLanes] = {};
  int known_ = 0;
};

// The lag of the first peak of the profile's autocorrelation, refined between
// samples by a parabola, or 0 when it does not look like a ridge pattern. A
// pore or speck that survives the smoothing adds a peak to the profile, which
// peak spacing counts as a ridge; it barely moves the autocorrelation.
float autocorrelationPeriod(const float* signature) {
  constexpr int kLongestLag = Autocorrelation::kLongestLag;
  Autocorrelation correlation(signature);
  const float energy = correlation(0);
  if (energy <= 0.0f) return 0.0f;
  int best = -1;
  for (int lag = static_cast<int>(kMinimumRidgePeriod); lag < kLongestLag; ++lag) {
    if (correlation(lag) > correlation(lag - 1) && correlation(lag) >= correlation(lag + 1)) {
      best = lag;
      break;
    }
  }
  // A ridge pattern repeats clearly, and swings from ridge against valley
  // to ridge against ridge in between.
  if (best < 0 || correlation(best) < 0.2f * energy) return 0.0f;
  float trough = correlation(1);
  for (int lag = 2; lag < best; ++lag) trough = std::min(trough, correlation(lag));
  if (correlation(best) - trough < 0.5f * energy) return 0.0f;
  const float before = correlation(best - 1);
  const float peak = correlation(best);
  const float after = correlation(best + 1);
  const float curvature = before - 2.0f * peak + after;
  const float shift = curvature < 0.0f ? 0.5f * (before - after) / curvature : 0.0f;
  const float period = static_cast<float>(best) + std::clamp(shift, -0.5f, 0.5f);
  if (period < kMinimumRidgePeriod || period > kMaximumRidgePeriod) return 0.0f;
  return period;
}

// The two measures of a block's period; 0 where the profile does not look like
// a ridge pattern.
struct BlockPeriods {
  float peakSpacing;
  float autocorrelation;
};

// Where a block's profile is read: kSignatureLength samples on a line across
// the ridges through the block's centre, each the sum of kSignatureWidth
// pixels on a line along the ridges.
struct ProfileLines {
  double centreX;
  double centreY;
  double acrossX;
  double acrossY;
  // Rounding the two steps apart costs at most a pixel and saves rounding
  // every sample.
  int alongSteps[kSignatureWidth][2];
  std::ptrdiff_t alongOffsets[kSignatureWidth];
};

// The profile's lines for block (column, row), across its ridge direction.
ProfileLines profileLines(const PaddedImage& image, const OrientationField& field, int column,
                          int row) {
  // The field holds floats: the angle is rounded to float as a float arc tangent would.
  double angle =
      0.5 * static_cast<float>(arcTangent2(field.sin2.at(column, row), field.cos2.at(column, row)));
  const SineCosine along = sineCosine(angle);
  double alongX = along.cosine;
  double alongY = along.sine;
  ProfileLines lines;
  lines.acrossX = -alongY;
  lines.acrossY = alongX;
  lines.centreX = column * kBlockSize + kBlockSize / 2.0;
  lines.centreY = row * kBlockSize + kBlockSize / 2.0;
  for (int j = 0; j < kSignatureWidth; ++j) {
    double distance = j - kSignatureWidth / 2;
    lines.alongSteps[j][0] = roundWithoutBranch(distance * alongX);
    lines.alongSteps[j][1] = roundWithoutBranch(distance * alongY);
  }
  for (int j = 0; j < kSignatureWidth; ++j) {
    lines.alongOffsets[j] =
        static_cast<std::ptrdiff_t>(lines.alongSteps[j][1]) * image.stride + lines.alongSteps[j][0];
  }
  return lines;
}

// The sums of the profile's samples, reading 0 outside the image and its
// margin. Whole numbers: the same sums in any order, and exact in float.
std::array<int32_t, kSignatureLength> profileSums(const PaddedImage& image,
                                                  const ProfileLines& lines) {
  const double centreX = lines.centreX;
  const double centreY = lines.centreY;
  const double acrossX = lines.acrossX;
  const double acrossY = lines.acrossY;
  // Samples whose whole line along the ridges lies in the image and its zero
  // margin need no bounds checks.
  const int alongReach = kSignatureWidth / 2;
  auto lineInside = [&image](int x, int y) {
    return x - alongReach >= -image.margin && y - alongReach >= -image.margin &&
           x + alongReach < image.width + image.margin &&
           y + alongReach < image.height + image.margin;
  };
  auto baseOf = [&](int k, int& baseX, int& baseY) {
    double offset = k - kSignatureLength / 2.0;
    baseX = roundWithoutBranch(centreX + offset * acrossX);
    baseY = roundWithoutBranch(centreY + offset * acrossY);
  };
  // The samples' bases lie on a line, so when the lines of the first and the
  // last lie inside, all do.
  int firstX = 0;
  int firstY = 0;
  int lastX = 0;
  int lastY = 0;
  baseOf(0, firstX, firstY);
  baseOf(kSignatureLength - 1, lastX, lastY);
  const bool allInside = lineInside(firstX, firstY) && lineInside(lastX, lastY);
  std::array<int32_t, kSignatureLength> sums{};
  if (allInside) {
    // One step along the ridges for all samples at a time: the step stays in
    // a register, where nine steps for each sample in turn did not.
    const int16_t* bases[kSignatureLength];
    int sample = 0;
#if QELO_SSE2
    // Two samples at a time, by the same steps as baseOf.
    for (; sample + 2 <= kSignatureLength; sample += 2) {
      const int k = sample;
      const __m128d offsets = _mm_set_pd(k + 1 - kSignatureLength / 2.0, k - kSignatureLength / 2.0);
      const __m128i xs = roundPairWithoutBranch(
          _mm_add_pd(_mm_set1_pd(centreX), _mm_mul_pd(offsets, _mm_set1_pd(acrossX))));
      const __m128i ys = roundPairWithoutBranch(
          _mm_add_pd(_mm_set1_pd(centreY), _mm_mul_pd(offsets, _mm_set1_pd(acrossY))));
      alignas(16) int32_t x[4];
      alignas(16) int32_t y[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(x), xs);
      _mm_store_si128(reinterpret_cast<__m128i*>(y), ys);
      bases[k] = &image.values[static_cast<std::size_t>(image.index(x[0], y[0]))];
      bases[k + 1] = &image.values[static_cast<std::size_t>(image.index(x[1], y[1]))];
    }
#endif
    for (; sample < kSignatureLength; ++sample) {
      int baseX = 0;
      int baseY = 0;
      baseOf(sample, baseX, baseY);
      bases[sample] = &image.values[static_cast<std::size_t>(image.index(baseX, baseY))];
    }
    for (std::ptrdiff_t step : lines.alongOffsets) {
      for (int k = 0; k < kSignatureLength; ++k) sums[k] += bases[k][step];
    }
  } else {
    for (int k = 0; k < kSignatureLength; ++k) {
      int baseX = 0;
      int baseY = 0;
      baseOf(k, baseX, baseY);
      if (lineInside(baseX, baseY)) {
        const int16_t* base = &image.values[static_cast<std::size_t>(image.index(baseX, baseY))];
        for (std::ptrdiff_t step : lines.alongOffsets) sums[k] += base[step];
      } else {
        for (const auto& step : lines.alongSteps) {
          sums[k] += sampleOrZero(image, baseX + step[0], baseY + step[1]);
        }
      }
    }
  }
  return sums;
}

// The ridge period measured on the grey-level profile across the ridges.
BlockPeriods blockPeriods(const PaddedImage& image, const OrientationField& field, int column,
                          int row) {
  const std::array<int32_t, kSignatureLength> sums =
      profileSums(image, profileLines(image, field, column, row));
  float signature[kSignatureLength];
  for (int k = 0; k < kSignatureLength; ++k) {
    signature[k] = static_cast<float>(sums[k]) / kSignatureWidth;
  }
  // Pores, dirt and sensor noise put bumps of a sample or two on the profile,
  // each of which would count as a ridge and halve the period; a [1 2 1]
  // pass flattens them and barely lowers the ridges' own peaks.
  float smoothed[kSignatureLength];
  smoothed[0] = signature[0];
  smoothed[kSignatureLength - 1] = signature[kSignatureLength - 1];
  for (int k = 1; k < kSignatureLength - 1; ++k) {
    smoothed[k] = 0.25f * signature[k - 1] + 0.5f * signature[k] + 0.25f * signature[k + 1];
  }
  std::copy(smoothed, smoothed + kSignatureLength, signature);
  return {peakSpacing(signature), autocorrelationPeriod(signature)};
}

}  // namespace

RidgePeriod estimateRidgePeriod(const PaddedImage& normalized, const OrientationField& field,
                                const Grid<uint8_t>& foreground) {
  const int columns = foreground.columns;
  const int rows = foreground.rows;
  Grid<float> bySpacing(columns, rows, 0.0f);
  Grid<float> byAutocorrelation(columns, rows, 0.0f);
  std::vector<float> validSpacings;
  std::vector<float> validAutocorrelations;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Every other block in a checkerboard: the smoothing below fills the rest.
      if (!foreground.at(column, row) || (column + row) % 2 != 0) continue;
      const BlockPeriods periods = blockPeriods(normalized, field, column, row);
      bySpacing.at(column, row) = periods.peakSpacing;
      byAutocorrelation.at(column, row) = periods.autocorrelation;
      if (periods.peakSpacing > 0.0f) validSpacings.push_back(periods.peakSpacing);
      if (periods.autocorrelation > 0.0f) validAutocorrelations.push_back(periods.autocorrelation);
    }
  }
  const float spacingMedian = medianOr(validSpacings, kDefaultPeriod);
  const float autocorrelationMedian = medianOr(validAutocorrelations, kDefaultPeriod);
  RidgePeriod result;
  result.byAutocorrelation =
      !validSpacings.empty() && !validAutocorrelations.empty() &&
      autocorrelationMedian > kPoresShowRatio * spacingMedian;
  const Grid<float>& measured = result.byAutocorrelation ? byAutocorrelation : bySpacing;
  const float median = result.byAutocorrelation ? autocorrelationMedian : spacingMedian;
  // Smoothing over 5 x 5 blocks of measured values; single wrong measures are
  // common where ridges are broken or scarred.
  // Two borders of blocks without a measure, which the smoothing passes over.
  const Grid<float> bordered = withZeroBorder(withZeroBorder(measured));
  Grid<float>& period = result.period;
  period = Grid<float>(columns, rows, median);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (!foreground.at(column, row)) continue;
      float sum = 0.0f;
      int count = 0;
      for (int dy = 0; dy <= 4; ++dy) {
        for (int dx = 0; dx <= 4; ++dx) {
          // Without a branch, as in peakSpacing; blocks without a measure
          // hold 0.
          const float value = bordered.at(column + dx, row + dy);
          const int measuredHere = value > 0.0f;
          sum += value * static_cast<float>(measuredHere);
          count += measuredHere;
        }
      }
      if (count >= 3) period.at(column, row) = sum / static_cast<float>(count);
    }
  }
  return result;
}

}  // namespace qelo
