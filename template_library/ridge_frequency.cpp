#include "ridge_frequency.h"

#include <algorithm>
#include <cmath>

#include "elementary_functions.h"
#include "normalization.h"
#include "rounding.h"

namespace qelo {
namespace {

constexpr int kSignatureLength = 32;   // samples across the ridges
constexpr int kSignatureWidth = 9;     // samples averaged along the ridges
constexpr float kDefaultPeriod = 9.0f;  // about 500 dpi

int16_t sampleOrZero(const PaddedImage& image, int x, int y) {
  if (x < -image.margin || y < -image.margin || x >= image.width + image.margin ||
      y >= image.height + image.margin) {
    return 0;
  }
  return image.values[static_cast<std::size_t>(image.index(x, y))];
}

// The mean distance between the peaks of the grey-level profile across the
// ridges, or 0 when it does not look like a ridge pattern.
float blockPeriod(const PaddedImage& image, const OrientationField& field, int column, int row) {
  // The field holds floats: the angle is rounded to float as a float arc tangent would.
  double angle =
      0.5 * static_cast<float>(arcTangent2(field.sin2.at(column, row), field.cos2.at(column, row)));
  const SineCosine along = sineCosine(angle);
  double alongX = along.cosine;
  double alongY = along.sine;
  double acrossX = -alongY;
  double acrossY = alongX;
  double centreX = column * kBlockSize + kBlockSize / 2.0;
  double centreY = row * kBlockSize + kBlockSize / 2.0;
  // Rounding the two steps apart costs at most a pixel and saves rounding
  // every sample.
  int alongSteps[kSignatureWidth][2];
  for (int j = 0; j < kSignatureWidth; ++j) {
    double distance = j - kSignatureWidth / 2;
    alongSteps[j][0] = roundToInt(distance * alongX);
    alongSteps[j][1] = roundToInt(distance * alongY);
  }
  std::ptrdiff_t alongOffsets[kSignatureWidth];
  for (int j = 0; j < kSignatureWidth; ++j) {
    alongOffsets[j] = static_cast<std::ptrdiff_t>(alongSteps[j][1]) * image.stride + alongSteps[j][0];
  }
  // Samples whose whole line along the ridges lies in the image and its zero
  // margin need no bounds checks.
  const int alongReach = kSignatureWidth / 2;
  auto lineInside = [&image, alongReach](int x, int y) {
    return x - alongReach >= -image.margin && y - alongReach >= -image.margin &&
           x + alongReach < image.width + image.margin &&
           y + alongReach < image.height + image.margin;
  };
  auto baseOf = [&](int k, int& baseX, int& baseY) {
    double offset = k - kSignatureLength / 2.0;
    baseX = roundToInt(centreX + offset * acrossX);
    baseY = roundToInt(centreY + offset * acrossY);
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
  float signature[kSignatureLength];
  for (int k = 0; k < kSignatureLength; ++k) {
    int baseX = 0;
    int baseY = 0;
    baseOf(k, baseX, baseY);
    // Whole numbers: the same sum in any order, and exact in float.
    int32_t sum = 0;
    if (allInside || lineInside(baseX, baseY)) {
      const int16_t* base = &image.values[static_cast<std::size_t>(image.index(baseX, baseY))];
      for (std::ptrdiff_t step : alongOffsets) sum += base[step];
    } else {
      for (const auto& step : alongSteps) sum += sampleOrZero(image, baseX + step[0], baseY + step[1]);
    }
    signature[k] = static_cast<float>(sum) / kSignatureWidth;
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
  int firstPeak = -1;
  int lastPeak = -1;
  int peaks = 0;
  float peakSum = 0.0f;
  float valleySum = 0.0f;
  int valleys = 0;
  for (int k = 1; k < kSignatureLength - 1; ++k) {
    if (signature[k] > signature[k - 1] && signature[k] >= signature[k + 1]) {
      if (firstPeak < 0) firstPeak = k;
      lastPeak = k;
      ++peaks;
      peakSum += signature[k];
    } else if (signature[k] < signature[k - 1] && signature[k] <= signature[k + 1]) {
      ++valleys;
      valleySum += signature[k];
    }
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

}  // namespace

Grid<float> estimateRidgePeriod(const PaddedImage& normalized, const OrientationField& field,
                                const Grid<uint8_t>& foreground) {
  const int columns = foreground.columns;
  const int rows = foreground.rows;
  Grid<float> measured(columns, rows, 0.0f);
  std::vector<float> valid;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Every other block in a checkerboard: the smoothing below fills the rest.
      if (!foreground.at(column, row) || (column + row) % 2 != 0) continue;
      float period = blockPeriod(normalized, field, column, row);
      measured.at(column, row) = period;
      if (period > 0.0f) valid.push_back(period);
    }
  }
  float median = kDefaultPeriod;
  if (!valid.empty()) {
    auto middle = valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2);
    std::nth_element(valid.begin(), middle, valid.end());
    median = *middle;
  }
  // Smoothing over 5 x 5 blocks of measured values; single wrong measures are
  // common where ridges are broken or scarred.
  // Two borders of blocks without a measure, which the smoothing passes over.
  const Grid<float> bordered = withZeroBorder(withZeroBorder(measured));
  Grid<float> period(columns, rows, median);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (!foreground.at(column, row)) continue;
      float sum = 0.0f;
      int count = 0;
      for (int dy = 0; dy <= 4; ++dy) {
        for (int dx = 0; dx <= 4; ++dx) {
          float value = bordered.at(column + dx, row + dy);
          if (value > 0.0f) {
            sum += value;
            ++count;
          }
        }
      }
      if (count >= 3) period.at(column, row) = sum / static_cast<float>(count);
    }
  }
  return period;
}

}  // namespace qelo
