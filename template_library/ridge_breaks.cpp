// SPDX-License-Identifier: MIT
#include "ridge_breaks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "angles.h"
#include "elementary_functions.h"
#include "thinning.h"

namespace qelo {
namespace {

// A skeleton pixel is faint below this share of the mean response on the
// skeleton within kLevelReach blocks. Where two other extractors agreed on a
// minutia that we missed on a ridge of ours running on unbroken, the lowest
// share within 6 pixels had a median of 0.16 on a set of synthetic prints,
// against 0.63 elsewhere on the skeleton (0.18 against 0.78 on a real one).
constexpr double kFaintShare = 0.15;
constexpr int kLevelReach = 2;
// A faint stretch is cut only where it runs more than about 53 degrees off the
// ridge flow (cosine 0.6). Cut along the flow as well, the two new ends face
// each other and are joined again as a broken ridge, while forks whose
// branches start faint are lost: bozorth3's EER over the seven public sets and
// their noisy, re-toned, rescaled, padded and blurred copies rose from 3.59 to
// 4.12 % (share 0.1). Across the flow only, with stretches of any length, it
// fell to 3.42 %, better on 31 of the 56 and worse on 16; at cosines 0.5 and
// 0.7 and shares 0.1 and 0.2 it was 3.52-3.61 %.
constexpr double kAlongCosine = 0.6;
// Only faint stretches of a few pixels are cut, less than a valley's width.
// With stretches of up to 3 pixels bozorth3's EER over the public sets and their copies was
// 3.39 % (seven public sets 2.59 %), with any length 3.42 % (2.80 %); with up to
// 2, 4, 6 and 8 pixels 3.43, 3.42, 3.43 and 3.41 % (2.76, 2.65, 2.78, 2.78 %).
constexpr std::size_t kLongestCut = 3;
// A cut is not made where it would leave a piece of skeleton of fewer pixels
// than this on one side: the faint stretch is then the end of a crumb or a
// spur, not a link between two ridges. bozorth3's EER over the public sets and
// their copies fell from 3.397 to 3.392 % (better on 13 of the 56, worse on
// 4; seven public sets 2.589 to 2.564 %); requiring 6 and 10 pixels gave 3.391
// and 3.402 % (2.580 and 2.656 %).
constexpr std::size_t kShortestPieceLeft = 3;
// Nothing is cut within this many blocks of a block outside the finger's
// interior, or of the image's edge: there the ridge field is carried over from
// blocks further in and the response fades towards the background, so that
// neither tells well whether a stretch links two ridges. bozorth3's EER over
// the public sets and their copies fell from 3.392 to 3.350 %, better on 24 of
// the 56 and worse on 21 (noisy copies 3.641 to 3.556, padded 3.318 to 3.183;
// seven public sets 2.564 to 2.584 %); the fused enrolment's sums over every
// run of three fell from 9.00 to 8.44 (bozorth3) and 8.78 to 8.10 (ours).
// Judged on the stretch's own block alone 3.386 % (2.581 %), with a reach of
// two blocks 3.433 % (2.677 %). Most of the extra cuts on noisy images lie
// there: of the stretches faint and across the flow, 3391 on the noisy copies
// against 2512 on the originals, 1558 and 1578 are left away from the outline.
constexpr int kOutlineReach = 1;
// A block's row of skeleton pixels is read as one word.
static_assert(kBlockSize == sizeof(uint64_t));

// The per-block level below which a skeleton pixel is faint.
std::vector<float> faintLevels(const BinaryImage& skeleton, const RidgeResponse& response,
                               int columns, int rows) {
  std::vector<double> sum(static_cast<std::size_t>(columns) * rows, 0.0);
  std::vector<int> count(sum.size(), 0);
  for (int y = 0; y < skeleton.height; ++y) {
    const uint8_t* pixels = &skeleton.values[static_cast<std::size_t>(skeleton.index(0, y))];
    const float* values = &response.values[static_cast<std::size_t>(y) * response.width];
    double* sums = &sum[static_cast<std::size_t>(y / kBlockSize) * columns];
    int* counts = &count[static_cast<std::size_t>(y / kBlockSize) * columns];
    // Block by block, each block's sum held in a register; within a block
    // without a branch a pixel, as skeleton pixels are too scattered to
    // predict. A block row without skeleton is skipped whole. The sums are
    // the same as adding the skeleton pixels one by one.
    for (int first = 0; first < skeleton.width; first += kBlockSize) {
      const int last = std::min(first + kBlockSize, skeleton.width);
      uint64_t any = 0;
      if (last - first == kBlockSize) std::memcpy(&any, pixels + first, sizeof any);
      if (last - first == kBlockSize && any == 0) continue;
      double blockSum = sums[first / kBlockSize];
      int blockCount = counts[first / kBlockSize];
      for (int x = first; x < last; ++x) {
        blockSum += static_cast<double>(values[x] * static_cast<float>(pixels[x]));
        blockCount += pixels[x];
      }
      sums[first / kBlockSize] = blockSum;
      counts[first / kBlockSize] = blockCount;
    }
  }
  std::vector<float> levels(sum.size(), 0.0f);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      double total = 0.0;
      int pixels = 0;
      for (int r = std::max(0, row - kLevelReach); r <= std::min(rows - 1, row + kLevelReach);
           ++r) {
        for (int c = std::max(0, column - kLevelReach);
             c <= std::min(columns - 1, column + kLevelReach); ++c) {
          total += sum[static_cast<std::size_t>(r) * columns + c];
          pixels += count[static_cast<std::size_t>(r) * columns + c];
        }
      }
      if (pixels > 0) {
        levels[static_cast<std::size_t>(row) * columns + column] =
            static_cast<float>(kFaintShare * total / pixels);
      }
    }
  }
  return levels;
}

// Whether the skeleton, with the stretch already taken out of it, has a piece
// of fewer than kShortestPieceLeft pixels touching the stretch. `piece` is
// scratch space.
bool leavesCrumb(const BinaryImage& skeleton, const std::vector<std::ptrdiff_t>& stretch,
                 std::vector<std::ptrdiff_t>& piece) {
  const auto ring = ringOffsets(skeleton.stride);
  auto onSkeleton = [&](std::ptrdiff_t pixel) {
    return skeleton.values[static_cast<std::size_t>(pixel)] != 0;
  };
  for (std::ptrdiff_t pixel : stretch) {
    for (std::ptrdiff_t offset : ring) {
      if (!onSkeleton(pixel + offset)) continue;
      // Gather the piece from this neighbour until it is known to be long
      // enough. Its pixels are few, so a linear search tells those taken.
      piece.assign(1, pixel + offset);
      for (std::size_t i = 0; i < piece.size() && piece.size() < kShortestPieceLeft; ++i) {
        for (std::ptrdiff_t step : ring) {
          const std::ptrdiff_t next = piece[i] + step;
          if (onSkeleton(next) && std::find(piece.begin(), piece.end(), next) == piece.end()) {
            piece.push_back(next);
          }
        }
      }
      if (piece.size() < kShortestPieceLeft) return true;
    }
  }
  return false;
}

// Whether a block within kOutlineReach of (column, row) lies off the grid or
// outside the interior.
bool nearOutline(const Grid<uint8_t>& interior, int column, int row) {
  for (int r = row - kOutlineReach; r <= row + kOutlineReach; ++r) {
    for (int c = column - kOutlineReach; c <= column + kOutlineReach; ++c) {
      if (!interior.contains(c, r) || !interior.at(c, r)) return true;
    }
  }
  return false;
}

}  // namespace

void breakWeakRidges(BinaryImage& skeleton, const RidgeResponse& response,
                     const OrientationField& field, const Grid<uint8_t>& interior) {
  const int columns = blocksFor(skeleton.width);
  const int rows = blocksFor(skeleton.height);
  const std::vector<float> levels = faintLevels(skeleton, response, columns, rows);
  // 1 marks a faint skeleton pixel, 2 one already taken into a stretch.
  BinaryImage faint(skeleton.width, skeleton.height);
  for (int y = 0; y < skeleton.height; ++y) {
    const std::ptrdiff_t rowStart = skeleton.index(0, y);
    const uint8_t* pixels = &skeleton.values[static_cast<std::size_t>(rowStart)];
    const float* values = &response.values[static_cast<std::size_t>(y) * response.width];
    const float* rowLevels = &levels[static_cast<std::size_t>(y / kBlockSize) * columns];
    uint8_t* marks = &faint.values[static_cast<std::size_t>(rowStart)];
    for (int x = 0; x < skeleton.width; ++x) {
      marks[x] = static_cast<uint8_t>(pixels[x] & (values[x] < rowLevels[x / kBlockSize]));
    }
  }
  const auto ring = ringOffsets(skeleton.stride);
  const std::ptrdiff_t stride = skeleton.stride;
  auto xOf = [stride](std::ptrdiff_t index) { return static_cast<int>(index % stride) - 1; };
  auto yOf = [stride](std::ptrdiff_t index) { return static_cast<int>(index / stride) - 1; };
  std::vector<std::ptrdiff_t> stretch;
  std::vector<std::ptrdiff_t> around;
  std::vector<std::ptrdiff_t> piece;
  uint8_t* const marks = faint.values.data();
  const std::size_t size = faint.values.size();
  for (std::size_t start = 0; start < size; ++start) {
    // Faint pixels are few: memchr skips the others many at a time.
    const void* found = std::memchr(marks + start, 1, size - start);
    if (found == nullptr) break;
    start = static_cast<std::size_t>(static_cast<const uint8_t*>(found) - marks);
    stretch.assign(1, static_cast<std::ptrdiff_t>(start));
    faint.values[start] = 2;
    for (std::size_t i = 0; i < stretch.size(); ++i) {
      for (std::ptrdiff_t offset : ring) {
        const std::ptrdiff_t next = stretch[i] + offset;
        if (faint.values[static_cast<std::size_t>(next)] == 1) {
          faint.values[static_cast<std::size_t>(next)] = 2;
          stretch.push_back(next);
        }
      }
    }
    if (stretch.size() > kLongestCut) continue;
    if (nearOutline(interior, xOf(stretch.front()) / kBlockSize,
                    yOf(stretch.front()) / kBlockSize)) {
      continue;
    }
    // The way the skeleton runs through the stretch: the chord between the
    // two pixels farthest apart among the stretch and its skeleton neighbours,
    // found by two sweeps for the farthest pixel.
    around = stretch;
    for (std::ptrdiff_t pixel : stretch) {
      for (std::ptrdiff_t offset : ring) {
        if (skeleton.values[static_cast<std::size_t>(pixel + offset)]) {
          around.push_back(pixel + offset);
        }
      }
    }
    auto farthestFrom = [&](std::ptrdiff_t from) {
      std::ptrdiff_t farthest = from;
      int best = -1;
      for (std::ptrdiff_t pixel : around) {
        const int dx = xOf(pixel) - xOf(from);
        const int dy = yOf(pixel) - yOf(from);
        if (dx * dx + dy * dy > best) {
          best = dx * dx + dy * dy;
          farthest = pixel;
        }
      }
      return farthest;
    };
    const std::ptrdiff_t first = farthestFrom(around.front());
    const std::ptrdiff_t second = farthestFrom(first);
    const int chordX = xOf(second) - xOf(first);
    const int chordY = yOf(second) - yOf(first);
    // A chord under three pixels gives no direction worth judging. Measured
    // with stretches of any length, two pixels gave 3.41 against 3.42 % over
    // the public sets and their copies, but fvc2002_db1_b 2.29 against 1.99 %
    // and the seven public sets 2.82 against 2.80 %.
    if (chordX * chordX + chordY * chordY < 9) continue;
    if (runsAlongRidges(field, xOf(first), yOf(first), xOf(second), yOf(second), kAlongCosine)) {
      continue;
    }
    for (std::ptrdiff_t pixel : stretch) skeleton.values[static_cast<std::size_t>(pixel)] = 0;
    if (leavesCrumb(skeleton, stretch, piece)) {
      for (std::ptrdiff_t pixel : stretch) skeleton.values[static_cast<std::size_t>(pixel)] = 1;
    }
  }
}

}  // namespace qelo
