// SPDX-License-Identifier: MIT
#include "ridge_enhancement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "angles.h"
#include "elementary_functions.h"
#include "normalization.h"
#include "ridge_frequency.h"
#include "rounding.h"
#include "vector_paths.h"

namespace qelo {
namespace {

constexpr int kAngleBins = 16;
constexpr int kAlongReach = 4;
constexpr int kAlongTaps = 2 * kAlongReach + 1;
// The smoothing along the ridges, as a Gaussian's sigma in pixels per kind of
// smoothing (AlongRidgeSmoothing).
constexpr double kAlongSigma[] = {2.0, 2.5};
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

// The taps of a line filter of `Count` taps up to and including the middle
// one: the taps after it mirror these, weights and all.
template <std::size_t Count>
using HalfTaps = std::array<Tap, Count / 2 + 1>;

template <std::size_t Count>
HalfTaps<Count> firstHalf(const std::array<Tap, Count>& taps) {
  HalfTaps<Count> half{};
  std::copy(taps.begin(), taps.begin() + half.size(), half.begin());
  return half;
}

// Taps at whole pixels along a line; each weight uses the true distance of its
// pixel along the line, so rounding does not detune the filter. Weights are
// even in the distance and rounding is symmetric about 0, so the taps from the
// middle on mirror those before it: `weight` is asked only for those, in tap
// order.
// Near the diagonals two steps can round to the same pixel; that pixel counts
// once, with the weight of the step nearer the middle, or it would weigh
// double and detune the filter at those directions.
template <std::size_t Count, typename Weight>
std::array<Tap, Count> lineTaps(double directionX, double directionY, Weight weight) {
  std::array<Tap, Count> taps{};
  const int reach = static_cast<int>(Count / 2);
  for (int k = -reach; k <= 0; ++k) {
    int dx = roundToInt(k * directionX);
    int dy = roundToInt(k * directionY);
    const bool repeated = k < 0 && roundToInt((k + 1) * directionX) == dx &&
                          roundToInt((k + 1) * directionY) == dy;
    double distance = dx * directionX + dy * directionY;
    const auto tapWeight = static_cast<float>(weight(distance, repeated));
    taps[static_cast<std::size_t>(k + reach)] = Tap{dx, dy, tapWeight};
    taps[static_cast<std::size_t>(reach - k)] = Tap{-dx, -dy, tapWeight};
  }
  return taps;
}

HalfTaps<kAlongTaps> alongFilter(int angleBin, double sigma) {
  const double angle = angleBin * kPi / kAngleBins;
  const SineCosine direction = sineCosine(angle);
  auto along =
      lineTaps<kAlongTaps>(direction.cosine, direction.sine, [sigma](double d, bool repeated) {
        return repeated ? 0.0 : exponential(-d * d / (2.0 * sigma * sigma));
      });
  float alongSum = 0.0f;
  for (const Tap& tap : along) alongSum += tap.weight;
  for (Tap& tap : along) tap.weight /= alongSum;
  return firstHalf(along);
}

HalfTaps<kAcrossTaps> acrossFilter(int angleBin, int periodBin) {
  const double angle = angleBin * kPi / kAngleBins;
  const auto [alongY, alongX] = sineCosine(angle);
  const double period = kMinimumRidgePeriod + static_cast<double>(periodBin) * kPeriodStep;
  const double sigma = kAcrossSigmaPerPeriod * period;
  std::array<double, kAcrossTaps> envelope{};
  std::size_t tap = 0;
  auto across = lineTaps<kAcrossTaps>(-alongY, alongX, [&](double d, bool repeated) {
    envelope[tap] = repeated ? 0.0 : exponential(-d * d / (2.0 * sigma * sigma));
    return envelope[tap++] * sineCosine(2.0 * kPi * d / period).cosine;
  });
  for (std::size_t i = 0; i < kAcrossTaps / 2; ++i) envelope[kAcrossTaps - 1 - i] = envelope[i];
  // Remove the filter's response to a constant, so that only ridges pass.
  double sum = 0.0;
  double envelopeSum = 0.0;
  for (std::size_t i = 0; i < across.size(); ++i) {
    sum += across[i].weight;
    envelopeSum += static_cast<float>(envelope[i]);
  }
  for (std::size_t i = 0; i < across.size(); ++i) {
    across[i].weight -= static_cast<float>(sum / envelopeSum * static_cast<float>(envelope[i]));
  }
  return firstHalf(across);
}

// The smoothing filters along the ridges per direction bin, and the band-pass
// filters across them per direction and period bin. An image uses only some
// of the latter, so each is made on its first use; any thread may ask.
class FilterBank {
 public:
  FilterBank() {
    for (std::size_t kind = 0; kind < kSmoothings; ++kind) {
      for (int angleBin = 0; angleBin < kAngleBins; ++angleBin) {
        along_[kind][static_cast<std::size_t>(angleBin)] =
            alongFilter(angleBin, kAlongSigma[kind]);
      }
    }
  }
  const HalfTaps<kAlongTaps>& along(AlongRidgeSmoothing smoothing, int angleBin) const {
    return along_[static_cast<std::size_t>(smoothing)][static_cast<std::size_t>(angleBin)];
  }
  /// The filter of bin angleBin * kPeriodBins + periodBin.
  const HalfTaps<kAcrossTaps>& across(std::size_t index) const {
    // A lock only while a filter is made: no system call when uncontended.
    int place = acrossPlace_[index].load(std::memory_order_acquire);
    if (place == kNotMade) {
      std::lock_guard<std::mutex> lock(making_);
      place = acrossPlace_[index].load(std::memory_order_relaxed);
      if (place == kNotMade) {
        place = acrossMade_++;
        across_[static_cast<std::size_t>(place)] = acrossFilter(
            static_cast<int>(index) / kPeriodBins, static_cast<int>(index) % kPeriodBins);
        acrossPlace_[index].store(static_cast<int16_t>(place), std::memory_order_release);
      }
    }
    return across_[static_cast<std::size_t>(place)];
  }
  static constexpr std::size_t kAcrossCount = kAngleBins * kPeriodBins;

 private:
  // Places count from 1, so that the zeroed table says "not made".
  static constexpr int kNotMade = 0;

  static constexpr std::size_t kSmoothings = std::size(kAlongSigma);
  std::array<std::array<HalfTaps<kAlongTaps>, kAngleBins>, kSmoothings> along_{};
  mutable std::mutex making_;
  mutable std::array<std::atomic<int16_t>, kAcrossCount> acrossPlace_{};
  mutable int acrossMade_ = 1;
  // Filters in the order they are made, the first place unused. Left
  // uninitialised: a place is read only once made, so the few filters an
  // image uses touch only the first pages of the table.
  mutable std::array<HalfTaps<kAcrossTaps>, kAcrossCount + 1> across_;
};

const FilterBank& filterBank() {
  // On the heap, which a process may have populated in advance (qelo-cli
  // does), rather than in the library's zero-filled data, whose 45 KiB fault
  // in page by page as filters are made. Kept for the life of the process.
  static const FilterBank* const bank = new FilterBank;
  return *bank;
}

// Both filters sum their taps for the pixels of one cell side by side, each
// pixel in tap order: the same sums as one pixel at a time, in fewer steps.
// The four lanes map onto the machine's vector registers.
using CellLanes = float __attribute__((vector_size(kCellSize * sizeof(float))));
static_assert(sizeof(CellLanes) == kCellSize * sizeof(float));
using CellMask = int32_t __attribute__((vector_size(kCellSize * sizeof(int32_t))));

CellLanes loadLanes(const float* first) {
  CellLanes lanes;
  std::memcpy(&lanes, first, sizeof lanes);
  return lanes;
}

// Stored values of the normalised image, converted exactly. The compiler
// converts a vector of four 16-bit values one value at a time; widening them
// by hand first keeps the conversion in the vector registers.
CellLanes loadLanes(const int16_t* first) {
#if QELO_SSE2
  const __m128i stored = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
  // Each value into the upper half of its 32-bit lane, then shifted down with
  // its sign.
  const __m128i widened = _mm_srai_epi32(_mm_unpacklo_epi16(stored, stored), 16);
  return reinterpret_cast<CellLanes>(_mm_cvtepi32_ps(widened));
#else
  using StoredLanes = int16_t __attribute__((vector_size(kCellSize * sizeof(int16_t))));
  StoredLanes stored;
  std::memcpy(&stored, first, sizeof stored);
  return __builtin_convertvector(stored, CellLanes);
#endif
}

// The four pixels of a cell, 1 where `positive` holds, as the four bytes in
// image order. Comparisons give all ones where true.
uint32_t cellPixels(CellMask positive) {
#if QELO_SSE2
  // Narrowed with saturation, all ones stay all ones: one byte a lane.
  const __m128i lanes = reinterpret_cast<__m128i>(positive);
  const __m128i halves = _mm_packs_epi32(lanes, lanes);
  const __m128i bytes = _mm_packs_epi16(halves, halves);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & 0x01010101u;
#else
  uint8_t bytes[kCellSize];
  for (int i = 0; i < kCellSize; ++i) bytes[i] = static_cast<uint8_t>(positive[i] & 1);
  uint32_t pixels;
  std::memcpy(&pixels, bytes, sizeof pixels);
  return pixels;
#endif
}

// A line filter as offsets from the pixel it is summed for, each weight
// repeated for every lane of a cell. The weights of the taps after the middle
// one mirror those before it and are kept once.
template <std::size_t Count>
struct OffsetFilter {
  static constexpr std::size_t kHalf = Count / 2 + 1;
  std::array<int32_t, Count> offsets;
  std::array<CellLanes, kHalf> weights;
  float weight(std::size_t tap) const { return weights[tap < kHalf ? tap : Count - 1 - tap][0]; }
};

template <std::size_t Count>
OffsetFilter<Count> offsetFilter(const HalfTaps<Count>& half, int stride) {
  OffsetFilter<Count> result{};
  for (std::size_t i = 0; i < half.size(); ++i) {
    const float weight = half[i].weight;
    result.offsets[i] = half[i].dy * stride + half[i].dx;
    result.offsets[Count - 1 - i] = -result.offsets[i];
    result.weights[i] = CellLanes{weight, weight, weight, weight};
  }
  return result;
}

// Direction bins of the cells in `area`'s blocks; other cells are not read.
Grid<uint8_t> cellAngleBins(const OrientationField& field, const Grid<uint8_t>& area, int width,
                            int height) {
  Grid<uint8_t> bins((width + kCellSize - 1) / kCellSize, (height + kCellSize - 1) / kCellSize);
  constexpr int kCellsPerBlock = kBlockSize / kCellSize;
  constexpr double kCellCentre = (kCellSize - 1) / 2.0;
  std::vector<BlockBlend> columnBlends;
  for (int column = 0; column < bins.columns; ++column) {
    columnBlends.push_back(blockBlend(column * kCellSize + kCellCentre, field.cos2.columns));
  }
  std::vector<uint8_t> wanted(static_cast<std::size_t>(bins.columns));
  for (int row = 0; row < bins.rows; ++row) {
    const BlockBlend rowBlend = blockBlend(row * kCellSize + kCellCentre, field.cos2.rows);
    for (int column = 0; column < bins.columns; ++column) {
      wanted[static_cast<std::size_t>(column)] =
          area.at(column / kCellsPerBlock, row / kCellsPerBlock);
    }
    ridgeDirectionBins(field, columnBlends.data(), wanted.data(), wanted.size(), rowBlend,
                       kAngleBins, &bins.at(0, row));
  }
  return bins;
}

Grid<uint8_t> dilated(const Grid<uint8_t>& mask) {
  const Grid<uint8_t> bordered = withZeroBorder(mask);
  Grid<uint8_t> grown(mask.columns, mask.rows);
  for (int row = 0; row < mask.rows; ++row) {
    for (int column = 0; column < mask.columns; ++column) {
      uint8_t any = 0;
      for (int dy = 0; dy <= 2; ++dy) {
        for (int dx = 0; dx <= 2; ++dx) any |= bordered.at(column + dx, row + dy);
      }
      grown.at(column, row) = any;
    }
  }
  return grown;
}

template <typename Sample, std::size_t Count>
CellLanes cellSums(const Sample* source, const OffsetFilter<Count>& filter) {
  constexpr std::size_t kHalf = OffsetFilter<Count>::kHalf;
  CellLanes lanes = {};
  for (std::size_t i = 0; i < kHalf; ++i) {
    lanes += loadLanes(source + filter.offsets[i]) * filter.weights[i];
  }
  for (std::size_t i = kHalf; i < Count; ++i) {
    lanes += loadLanes(source + filter.offsets[i]) * filter.weights[Count - 1 - i];
  }
  return lanes;
}

// The sums of two neighbouring cells under one filter, `source` the first
// pixel of the first: each tap's offset and weight are loaded once for both.
// Each cell's sum takes its taps in the same order as cellSums.
template <typename Sample, std::size_t Count>
void cellSumsTwice(const Sample* source, const OffsetFilter<Count>& filter, CellLanes& first,
                   CellLanes& second) {
  constexpr std::size_t kHalf = OffsetFilter<Count>::kHalf;
  CellLanes left = {};
  CellLanes right = {};
  for (std::size_t i = 0; i < Count; ++i) {
    const CellLanes& weight = filter.weights[i < kHalf ? i : Count - 1 - i];
    const Sample* tap = source + filter.offsets[i];
    left += loadLanes(tap) * weight;
    right += loadLanes(tap + kCellSize) * weight;
  }
  first = left;
  second = right;
}

// Hands `store` the sums of each full cell of a row that has a filter, by its
// cell index. Neighbouring cells mostly share their filter: such pairs are
// summed together, which loads the filter once for both. `source` is the
// row's first pixel.
template <typename Sample, std::size_t Count, typename Store>
void sumFullCells(const Sample* source, const std::vector<const OffsetFilter<Count>*>& filterOfCell,
                  std::size_t fullCells, Store store) {
  for (std::size_t cell = 0; cell < fullCells; ++cell) {
    const OffsetFilter<Count>* filter = filterOfCell[cell];
    if (filter == nullptr) continue;
    if (cell + 1 < fullCells && filterOfCell[cell + 1] == filter) {
      CellLanes first;
      CellLanes second;
      cellSumsTwice(source + cell * kCellSize, *filter, first, second);
      store(cell, first);
      store(cell + 1, second);
      ++cell;
      continue;
    }
    store(cell, cellSums(source + cell * kCellSize, *filter));
  }
}

// The filter's sums for the `count` pixels from `source` on; a full cell
// takes the lanes.
template <typename Sample, std::size_t Count>
void applyAlong(const Sample* source, const OffsetFilter<Count>& filter, int count, float* sums) {
  if (count == kCellSize) {
    const CellLanes lanes = cellSums(source, filter);
    std::memcpy(sums, &lanes, sizeof lanes);
    return;
  }
  for (int i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (std::size_t tap = 0; tap < Count; ++tap) {
      sum += static_cast<float>(source[filter.offsets[tap] + i]) * filter.weight(tap);
    }
    sums[i] = sum;
  }
}

// The image smoothed along the ridges, held only for the rows that the filter
// across the ridges still reads: a ring of rows instead of a whole plane. Each
// row is stored twice, kRingRows rows apart, so that the rows about any image
// row lie one after the other and the filter reaches them by fixed offsets.
// Pixels outside the smoothing area, the side margins and the rows beyond the
// image read 0.
class SmoothedRows {
 public:
  static constexpr int kRingRows = kAcrossTaps;

  SmoothedRows(int width, int margin)
      : margin_(margin),
        stride_(width + 2 * margin),
        values_(2 * static_cast<std::size_t>(kRingRows) * static_cast<std::size_t>(stride_), 0.0f) {
  }

  int stride() const { return stride_; }

  /// Row y cleared to 0 for writing; it replaces row y - kRingRows.
  float* clearedRow(int y) {
    float* row = slot(y % kRingRows);
    std::fill(row - margin_, row - margin_ + stride_, 0.0f);
    return row;
  }
  /// Stores row y (written through clearedRow) a second time.
  void commitRow(int y) {
    float* row = slot(y % kRingRows) - margin_;
    std::copy(row, row + stride_, slot(y % kRingRows + kRingRows) - margin_);
  }
  /// The first pixel of row y; rows y - kAcrossReach to y + kAcrossReach
  /// follow each other at stride(). Rows below 0 read 0 until row kRingRows -
  /// kAcrossReach is written, rows from the image height on once cleared.
  const float* centre(int y) const {
    const int first = ((y - kAcrossReach) % kRingRows + kRingRows) % kRingRows;
    return slot(first + kAcrossReach);
  }

 private:
  float* slot(int index) {
    return values_.data() + static_cast<std::ptrdiff_t>(index) * stride_ + margin_;
  }
  const float* slot(int index) const {
    return values_.data() + static_cast<std::ptrdiff_t>(index) * stride_ + margin_;
  }

  int margin_;
  int stride_;
  std::vector<float> values_;
};

// The filters across the ridges as offsets into the smoothed rows, made for
// the filters an image actually uses.
class AcrossFilters {
 public:
  AcrossFilters(const FilterBank& bank, int stride)
      : bank_(bank), stride_(stride), slots_(FilterBank::kAcrossCount, kNone) {
    filters_.reserve(FilterBank::kAcrossCount);
  }

  const OffsetFilter<kAcrossTaps>& at(std::size_t bankIndex) {
    int16_t& slot = slots_[bankIndex];
    if (slot == kNone) {
      slot = static_cast<int16_t>(filters_.size());
      filters_.push_back(offsetFilter<kAcrossTaps>(bank_.across(bankIndex), stride_));
    }
    return filters_[static_cast<std::size_t>(slot)];
  }

 private:
  static constexpr int16_t kNone = -1;
  const FilterBank& bank_;
  int stride_;
  std::vector<int16_t> slots_;
  std::vector<OffsetFilter<kAcrossTaps>> filters_;
};

// The bin of each block's ridge period, the period clamped to the range the
// filters are made for.
Grid<uint8_t> periodBinsOf(const Grid<float>& period) {
  Grid<uint8_t> periodBins(period.columns, period.rows);
  for (std::size_t i = 0; i < period.values.size(); ++i) {
    float clamped = std::clamp(period.values[i], kMinimumRidgePeriod, kMaximumRidgePeriod);
    periodBins.values[i] =
        static_cast<uint8_t>(roundToInt((clamped - kMinimumRidgePeriod) / kPeriodStep));
  }
  return periodBins;
}

// For each row of blocks, whether any of its blocks is foreground.
std::vector<bool> rowsWithForeground(const Grid<uint8_t>& foreground) {
  std::vector<bool> rowHasForeground(static_cast<std::size_t>(foreground.rows), false);
  for (int row = 0; row < foreground.rows; ++row) {
    for (int column = 0; column < foreground.columns; ++column) {
      if (foreground.at(column, row)) rowHasForeground[static_cast<std::size_t>(row)] = true;
    }
  }
  return rowHasForeground;
}

}  // namespace

BinaryImage enhanceRidges(const PaddedImage& normalized, const OrientationField& field,
                          const Grid<float>& period, const Grid<uint8_t>& foreground,
                          AlongRidgeSmoothing smoothing, RidgeResponse* response) {
  const int width = normalized.width;
  const int height = normalized.height;
  const FilterBank& bank = filterBank();
  std::array<OffsetFilter<kAlongTaps>, kAngleBins> along{};
  for (int a = 0; a < kAngleBins; ++a)
    along[a] = offsetFilter<kAlongTaps>(bank.along(smoothing, a), normalized.stride);

  // Smoothing along the ridges reaches one block past the foreground, which
  // the band-pass across the ridges then reads.
  Grid<uint8_t> smoothingArea = dilated(foreground);
  Grid<uint8_t> angleBins = cellAngleBins(field, smoothingArea, width, height);
  const Grid<uint8_t> periodBins = periodBinsOf(period);

  // The filters of each cell of a row of cells, looked up once for its rows;
  // none for cells outside the area a filter covers.
  const std::size_t cellColumns = static_cast<std::size_t>(angleBins.columns);
  // Cells of kCellSize pixels; a last one of fewer pixels is summed apart.
  const std::size_t fullCells = static_cast<std::size_t>(width / kCellSize);
  std::vector<const OffsetFilter<kAlongTaps>*> alongOfCell(cellColumns);
  int alongCellRow = -1;
  SmoothedRows smoothed(width, kAcrossReach);
  auto smoothRow = [&](int y) {
    float* target = smoothed.clearedRow(y);
    if (y < height) {
      if (y / kCellSize != alongCellRow) {
        alongCellRow = y / kCellSize;
        for (std::size_t cell = 0; cell < cellColumns; ++cell) {
          const int cellStart = static_cast<int>(cell) * kCellSize;
          alongOfCell[cell] = smoothingArea.at(cellStart / kBlockSize, y / kBlockSize)
                                  ? &along[angleBins.at(static_cast<int>(cell), alongCellRow)]
                                  : nullptr;
        }
      }
      const int16_t* source = &normalized.values[static_cast<std::size_t>(normalized.index(0, y))];
      sumFullCells(source, alongOfCell, fullCells, [target](std::size_t cell, CellLanes lanes) {
        std::memcpy(target + cell * kCellSize, &lanes, sizeof lanes);
      });
      if (fullCells < cellColumns && alongOfCell[fullCells] != nullptr) {
        const int cellStart = static_cast<int>(fullCells) * kCellSize;
        applyAlong(source + cellStart, *alongOfCell[fullCells], width - cellStart,
                   target + cellStart);
      }
    }
    smoothed.commitRow(y);
  };

  const std::vector<bool> rowHasForeground = rowsWithForeground(foreground);
  // Its reserve keeps the filters in place, so pointers to them stay valid.
  AcrossFilters across(bank, smoothed.stride());
  std::vector<const OffsetFilter<kAcrossTaps>*> acrossOfCell(cellColumns);
  int acrossCellRow = -1;
  BinaryImage ridges(width, height);
  if (response != nullptr) {
    response->width = width;
    response->height = height;
    response->values.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                            0.0f);
  }
  int smoothedUpTo = 0;
  for (int y = 0; y < height; ++y) {
    for (; smoothedUpTo <= y + kAcrossReach; ++smoothedUpTo) smoothRow(smoothedUpTo);
    const int row = y / kBlockSize;
    if (!rowHasForeground[static_cast<std::size_t>(row)]) continue;
    if (y / kCellSize != acrossCellRow) {
      acrossCellRow = y / kCellSize;
      for (std::size_t cell = 0; cell < cellColumns; ++cell) {
        const int column = static_cast<int>(cell) * kCellSize / kBlockSize;
        if (!foreground.at(column, row)) {
          acrossOfCell[cell] = nullptr;
          continue;
        }
        const std::size_t bankIndex =
            static_cast<std::size_t>(angleBins.at(static_cast<int>(cell), acrossCellRow)) *
                kPeriodBins +
            periodBins.at(column, row);
        acrossOfCell[cell] = &across.at(bankIndex);
      }
    }
    const float* source = smoothed.centre(y);
    uint8_t* target = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    float* const responseRow =
        response == nullptr ? nullptr
                            : response->values.data() + static_cast<std::ptrdiff_t>(y) * width;
    sumFullCells(source, acrossOfCell, fullCells,
                 [target, responseRow](std::size_t cell, CellLanes lanes) {
                   const uint32_t pixels = cellPixels(lanes > 0.0f);
                   std::memcpy(target + cell * kCellSize, &pixels, sizeof pixels);
                   if (responseRow != nullptr) {
                     std::memcpy(responseRow + cell * kCellSize, &lanes, sizeof lanes);
                   }
                 });
    if (fullCells < cellColumns && acrossOfCell[fullCells] != nullptr) {
      const int cellStart = static_cast<int>(fullCells) * kCellSize;
      const int count = width - cellStart;
      float sums[kCellSize];
      applyAlong(source + cellStart, *acrossOfCell[fullCells], count, sums);
      for (int i = 0; i < count; ++i) target[cellStart + i] = sums[i] > 0.0f ? 1 : 0;
      if (responseRow != nullptr) std::copy(sums, sums + count, responseRow + cellStart);
    }
  }
  return ridges;
}

}  // namespace qelo
