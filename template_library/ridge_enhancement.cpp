#include "ridge_enhancement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "angles.h"
#include "normalization.h"
#include "ridge_frequency.h"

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
static_assert(kAlongReach <= kFilterMargin && kAcrossReach <= kFilterMargin);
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
    int dx = static_cast<int>(std::lround(k * directionX));
    int dy = static_cast<int>(std::lround(k * directionY));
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
      int bin = static_cast<int>(std::lround(angle / kPi * kAngleBins)) % kAngleBins;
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

template <std::size_t Count>
float applyTaps(const float* centre, const std::array<OffsetTap, Count>& taps) {
  float sum = 0.0f;
  for (const OffsetTap& tap : taps) sum += centre[tap.offset] * tap.weight;
  return sum;
}

}  // namespace

BinaryImage enhanceRidges(const PaddedImage& normalized, const OrientationField& field,
                          const Grid<float>& period, const Grid<uint8_t>& foreground) {
  const int width = normalized.width;
  const int height = normalized.height;
  const FilterBank& bank = filterBank();
  std::array<std::array<OffsetTap, kAlongTaps>, kAngleBins> along{};
  for (int a = 0; a < kAngleBins; ++a) along[a] = offsetTaps(bank.along[a], normalized.stride);
  std::vector<std::array<OffsetTap, kAcrossTaps>> across(bank.across.size());
  for (std::size_t i = 0; i < across.size(); ++i) across[i] = offsetTaps(bank.across[i], normalized.stride);

  Grid<uint8_t> angleBins = cellAngleBins(field, width, height);
  Grid<uint8_t> periodBins(period.columns, period.rows);
  for (std::size_t i = 0; i < period.values.size(); ++i) {
    float clamped = std::clamp(period.values[i], kMinimumRidgePeriod, kMaximumRidgePeriod);
    periodBins.values[i] =
        static_cast<uint8_t>(std::lround((clamped - kMinimumRidgePeriod) / kPeriodStep));
  }

  // Smoothing along the ridges reaches one block past the foreground, which
  // the band-pass across the ridges then reads.
  Grid<uint8_t> smoothingArea = dilated(foreground);
  PaddedImage smoothed(width, height, normalized.margin);
  for (int y = 0; y < height; ++y) {
    const float* source = &normalized.values[static_cast<std::size_t>(normalized.index(0, y))];
    float* target = &smoothed.values[static_cast<std::size_t>(smoothed.index(0, y))];
    for (int cellStart = 0; cellStart < width; cellStart += kCellSize) {
      if (!smoothingArea.at(cellStart / kBlockSize, y / kBlockSize)) continue;
      const auto& taps = along[angleBins.at(cellStart / kCellSize, y / kCellSize)];
      const int cellEnd = std::min(cellStart + kCellSize, width);
      for (int x = cellStart; x < cellEnd; ++x) target[x] = applyTaps(source + x, taps);
    }
  }

  BinaryImage ridges(width, height);
  for (int y = 0; y < height; ++y) {
    const float* source = &smoothed.values[static_cast<std::size_t>(smoothed.index(0, y))];
    uint8_t* target = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    for (int cellStart = 0; cellStart < width; cellStart += kCellSize) {
      const int column = cellStart / kBlockSize;
      const int row = y / kBlockSize;
      if (!foreground.at(column, row)) continue;
      const std::size_t bankIndex =
          static_cast<std::size_t>(angleBins.at(cellStart / kCellSize, y / kCellSize)) * kPeriodBins +
          periodBins.at(column, row);
      const auto& taps = across[bankIndex];
      const int cellEnd = std::min(cellStart + kCellSize, width);
      for (int x = cellStart; x < cellEnd; ++x) target[x] = applyTaps(source + x, taps) > 0.0f ? 1 : 0;
    }
  }
  return ridges;
}

}  // namespace qelo
