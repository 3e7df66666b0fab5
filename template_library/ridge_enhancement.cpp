#include "ridge_enhancement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "angles.h"
#include "normalization.h"
#include "ridge_frequency.h"
#include "rounding.h"

namespace qelo {
namespace {

constexpr int kAngleBins = 16;
constexpr int kAlongReach = 4;
constexpr int kAlongTaps = 2 * kAlongReach + 1;
constexpr double kAlongSigma = 2.0;
constexpr int kAcrossReach = 8;
constexpr int kAcrossTaps = 2 * kAcrossReach + 1;
constexpr double kAcrossSigmaPerPeriod = 0.4;
constexpr float kPeriodStep = 0.5f;
constexpr int kPeriodBins =
    static_cast<int>((kMaximumRidgePeriod - kMinimumRidgePeriod) / kPeriodStep) + 1;
// Directions are looked up per cell of this many pixels, interpolated between
// block centres, so curved ridges do not see block edges.
constexpr int kCellSize = 4;
static_assert(kAlongReach <= kFilterMargin);
static_assert(kBlockSize % kCellSize == 0);

struct Tap {
  int dx;
  int dy;
  float weight;
};

struct FilterBank {
  std::array<std::array<Tap, kAlongTaps>, kAngleBins> along;
  std::array<std::array<Tap, kAcrossTaps>, kAngleBins * kPeriodBins> across;
};

// Taps at whole pixels along a line; each weight uses the true distance of its
// pixel along the line, so rounding does not detune the filter.
template <std::size_t Count, typename Weight>
std::array<Tap, Count> lineTaps(double directionX, double directionY, Weight weight) {
  std::array<Tap, Count> taps{};
  const int reach = static_cast<int>(Count / 2);
  for (int k = -reach; k <= reach; ++k) {
    int dx = roundToInt(k * directionX);
    int dy = roundToInt(k * directionY);
    double distance = dx * directionX + dy * directionY;
    taps[static_cast<std::size_t>(k + reach)] = Tap{dx, dy, static_cast<float>(weight(distance))};
  }
  return taps;
}

FilterBank buildFilterBank() {
  FilterBank bank{};
  for (int angleBin = 0; angleBin < kAngleBins; ++angleBin) {
    double angle = angleBin * kPi / kAngleBins;
    double alongX = std::cos(angle);
    double alongY = std::sin(angle);
    auto& along = bank.along[static_cast<std::size_t>(angleBin)];
    along = lineTaps<kAlongTaps>(alongX, alongY, [](double d) {
      return std::exp(-d * d / (2.0 * kAlongSigma * kAlongSigma));
    });
    float alongSum = 0.0f;
    for (const Tap& tap : along) alongSum += tap.weight;
    for (Tap& tap : along) tap.weight /= alongSum;

    for (int periodBin = 0; periodBin < kPeriodBins; ++periodBin) {
      double period = kMinimumRidgePeriod + static_cast<double>(periodBin) * kPeriodStep;
      double sigma = kAcrossSigmaPerPeriod * period;
      auto envelope = [sigma](double d) { return std::exp(-d * d / (2.0 * sigma * sigma)); };
      auto& across = bank.across[static_cast<std::size_t>(angleBin * kPeriodBins + periodBin)];
      across = lineTaps<kAcrossTaps>(-alongY, alongX, [&](double d) {
        return envelope(d) * std::cos(2.0 * kPi * d / period);
      });
      // Remove the filter's response to a constant, so that only ridges pass.
      auto envelopeTaps = lineTaps<kAcrossTaps>(-alongY, alongX, envelope);
      double sum = 0.0;
      double envelopeSum = 0.0;
      for (std::size_t i = 0; i < across.size(); ++i) {
        sum += across[i].weight;
        envelopeSum += envelopeTaps[i].weight;
      }
      for (std::size_t i = 0; i < across.size(); ++i) {
        across[i].weight -= static_cast<float>(sum / envelopeSum * envelopeTaps[i].weight);
      }
    }
  }
  return bank;
}

const FilterBank& filterBank() {
  static const FilterBank bank = buildFilterBank();
  return bank;
}

struct OffsetTap {
  std::ptrdiff_t offset;
  float weight;
};

template <std::size_t Count>
std::array<OffsetTap, Count> offsetTaps(const std::array<Tap, Count>& taps, int stride) {
  std::array<OffsetTap, Count> result{};
  for (std::size_t i = 0; i < Count; ++i) {
    result[i] = OffsetTap{static_cast<std::ptrdiff_t>(taps[i].dy) * stride + taps[i].dx,
                          taps[i].weight};
  }
  return result;
}

Grid<uint8_t> cellAngleBins(const OrientationField& field, int width, int height) {
  Grid<uint8_t> bins((width + kCellSize - 1) / kCellSize, (height + kCellSize - 1) / kCellSize);
  for (int row = 0; row < bins.rows; ++row) {
    for (int column = 0; column < bins.columns; ++column) {
      double angle = ridgeDirectionAt(field, column * kCellSize + (kCellSize - 1) / 2.0,
                                      row * kCellSize + (kCellSize - 1) / 2.0);
      int bin = roundToInt(angle / kPi * kAngleBins) % kAngleBins;
      bins.at(column, row) = static_cast<uint8_t>(bin);
    }
  }
  return bins;
}

Grid<uint8_t> dilated(const Grid<uint8_t>& mask) {
  Grid<uint8_t> grown(mask.columns, mask.rows);
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      uint8_t any = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (mask.contains(column + dx, row + dy)) any |= mask.at(column + dx, row + dy);
        }
      }
      grown.at(column, row) = any;
    }
  }
  return grown;
}

// Both filters sum their taps for the pixels of one cell side by side, each
// pixel in tap order: the same sums as one pixel at a time, in fewer steps.
// The four lanes map onto the machine's vector registers.
using CellLanes = float __attribute__((vector_size(kCellSize * sizeof(float))));
static_assert(sizeof(CellLanes) == kCellSize * sizeof(float));

CellLanes loadLanes(const float* first) {
  CellLanes lanes;
  std::memcpy(&lanes, first, sizeof lanes);
  return lanes;
}

template <std::size_t Count>
void applyAlong(const float* source, const std::array<OffsetTap, Count>& taps, int count,
                float* sums) {
  if (count == kCellSize) {
    CellLanes lanes = {};
    for (const OffsetTap& tap : taps) lanes += loadLanes(source + tap.offset) * tap.weight;
    std::memcpy(sums, &lanes, sizeof lanes);
    return;
  }
  for (int i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (const OffsetTap& tap : taps) sum += source[tap.offset + i] * tap.weight;
    sums[i] = sum;
  }
}

// `rows[dy + kAcrossReach]` is the smoothed row dy rows below the cell's.
void applyAcross(const float* const* rows, int x, const std::array<Tap, kAcrossTaps>& taps,
                 int count, float* sums) {
  if (count == kCellSize) {
    CellLanes lanes = {};
    for (const Tap& tap : taps) lanes += loadLanes(rows[tap.dy + kAcrossReach] + x + tap.dx) * tap.weight;
    std::memcpy(sums, &lanes, sizeof lanes);
    return;
  }
  for (int i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (const Tap& tap : taps) sum += rows[tap.dy + kAcrossReach][x + i + tap.dx] * tap.weight;
    sums[i] = sum;
  }
}

// The image smoothed along the ridges, held only for the rows that the filter
// across the ridges still reads: a ring of rows instead of a whole plane.
// Pixels outside the smoothing area, the side margins and the rows beyond the
// image read 0.
class SmoothedRows {
 public:
  static constexpr int kRingRows = kAcrossTaps;

  SmoothedRows(int width, int height, int margin)
      : height_(height),
        margin_(margin),
        stride_(width + 2 * margin),
        values_(static_cast<std::size_t>(kRingRows) * static_cast<std::size_t>(stride_)),
        zeros_(static_cast<std::size_t>(stride_), 0.0f) {}

  /// Row y cleared to 0 for writing; it replaces row y - kRingRows.
  float* clearedRow(int y) {
    float* row = &values_[static_cast<std::size_t>(y % kRingRows) * static_cast<std::size_t>(stride_)];
    std::fill(row, row + stride_, 0.0f);
    return row + margin_;
  }
  const float* row(int y) const {
    if (y < 0 || y >= height_) return zeros_.data() + margin_;
    return &values_[static_cast<std::size_t>(y % kRingRows) * static_cast<std::size_t>(stride_)] +
           margin_;
  }

 private:
  int height_;
  int margin_;
  int stride_;
  std::vector<float> values_;
  std::vector<float> zeros_;
};

}  // namespace

BinaryImage enhanceRidges(const PaddedImage& normalized, const OrientationField& field,
                          const Grid<float>& period, const Grid<uint8_t>& foreground) {
  const int width = normalized.width;
  const int height = normalized.height;
  const FilterBank& bank = filterBank();
  std::array<std::array<OffsetTap, kAlongTaps>, kAngleBins> along{};
  for (int a = 0; a < kAngleBins; ++a) along[a] = offsetTaps(bank.along[a], normalized.stride);

  Grid<uint8_t> angleBins = cellAngleBins(field, width, height);
  Grid<uint8_t> periodBins(period.columns, period.rows);
  for (std::size_t i = 0; i < period.values.size(); ++i) {
    float clamped = std::clamp(period.values[i], kMinimumRidgePeriod, kMaximumRidgePeriod);
    periodBins.values[i] =
        static_cast<uint8_t>(roundToInt((clamped - kMinimumRidgePeriod) / kPeriodStep));
  }

  // Smoothing along the ridges reaches one block past the foreground, which
  // the band-pass across the ridges then reads.
  Grid<uint8_t> smoothingArea = dilated(foreground);
  SmoothedRows smoothed(width, height, kAcrossReach);
  auto smoothRow = [&](int y) {
    const float* source = &normalized.values[static_cast<std::size_t>(normalized.index(0, y))];
    float* target = smoothed.clearedRow(y);
    for (int cellStart = 0; cellStart < width; cellStart += kCellSize) {
      if (!smoothingArea.at(cellStart / kBlockSize, y / kBlockSize)) continue;
      const auto& taps = along[angleBins.at(cellStart / kCellSize, y / kCellSize)];
      applyAlong(source + cellStart, taps, std::min(kCellSize, width - cellStart), target + cellStart);
    }
  };

  BinaryImage ridges(width, height);
  const float* rows[kAcrossTaps];
  int smoothedUpTo = 0;
  for (int y = 0; y < height; ++y) {
    for (; smoothedUpTo < std::min(y + kAcrossReach + 1, height); ++smoothedUpTo) smoothRow(smoothedUpTo);
    const int row = y / kBlockSize;
    bool anyForeground = false;
    for (int column = 0; column < foreground.columns; ++column) anyForeground |= foreground.at(column, row) != 0;
    if (!anyForeground) continue;
    for (int dy = -kAcrossReach; dy <= kAcrossReach; ++dy) rows[dy + kAcrossReach] = smoothed.row(y + dy);
    uint8_t* target = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    for (int cellStart = 0; cellStart < width; cellStart += kCellSize) {
      const int column = cellStart / kBlockSize;
      if (!foreground.at(column, row)) continue;
      const std::size_t bankIndex =
          static_cast<std::size_t>(angleBins.at(cellStart / kCellSize, y / kCellSize)) * kPeriodBins +
          periodBins.at(column, row);
      const int count = std::min(kCellSize, width - cellStart);
      float sums[kCellSize];
      applyAcross(rows, cellStart, bank.across[bankIndex], count, sums);
      for (int i = 0; i < count; ++i) target[cellStart + i] = sums[i] > 0.0f ? 1 : 0;
    }
  }
  return ridges;
}

}  // namespace qelo
