#include "thinning.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qelo {
namespace {

// Ring bit positions.
constexpr int kNorth = 0;
constexpr int kEast = 2;
constexpr int kSouth = 4;
constexpr int kWest = 6;

bool has(uint8_t code, int position) { return ((code >> position) & 1u) != 0; }

int setCount(uint8_t code) {
  int count = 0;
  for (int i = 0; i < 8; ++i) count += has(code, i);
  return count;
}

// Number of 8-connected groups among the set neighbours (ring positions that
// touch each other, including N and E across an empty NE).
int neighbourGroups(uint8_t code) {
  static const int kPositions[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                       {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
  int group[8];
  for (int i = 0; i < 8; ++i) group[i] = i;
  auto find = [&](int i) {
    while (group[i] != i) i = group[i];
    return i;
  };
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) {
      if (!has(code, i) || !has(code, j)) continue;
      int dx = kPositions[i][0] - kPositions[j][0];
      int dy = kPositions[i][1] - kPositions[j][1];
      if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) group[find(i)] = find(j);
    }
  }
  int groups = 0;
  for (int i = 0; i < 8; ++i) groups += has(code, i) && find(i) == i;
  return groups;
}

struct Tables {
  uint8_t firstPass[256];
  uint8_t secondPass[256];
  uint8_t corner[256];
  uint8_t crossings[256];
};

Tables buildTables() {
  Tables tables{};
  for (int value = 0; value < 256; ++value) {
    auto code = static_cast<uint8_t>(value);
    int runs = 0;
    for (int i = 0; i < 8; ++i) runs += !has(code, i) && has(code, (i + 1) % 8);
    tables.crossings[value] = static_cast<uint8_t>(runs);
    int count = setCount(code);
    bool removable = count >= 2 && count <= 6 && runs == 1;
    bool n = has(code, kNorth);
    bool e = has(code, kEast);
    bool s = has(code, kSouth);
    bool w = has(code, kWest);
    tables.firstPass[value] = removable && !(n && e && s) && !(e && s && w);
    tables.secondPass[value] = removable && !(n && e && w) && !(n && s && w);
    // A pixel in the inner corner of two set 4-neighbours is redundant when
    // its neighbours stay one connected group without it.
    bool orthogonalPair = (n && e) || (e && s) || (s && w) || (w && n);
    tables.corner[value] = orthogonalPair && count >= 2 && neighbourGroups(code) == 1;
  }
  return tables;
}

const Tables& tables() {
  static const Tables built = buildTables();
  return built;
}

}  // namespace

int crossingNumber(uint8_t code) { return tables().crossings[code]; }

namespace {

using RingOffsets = std::array<std::ptrdiff_t, 8>;

inline uint8_t codeAt(const uint8_t* pixels, const RingOffsets& offsets, std::ptrdiff_t index) {
  const uint8_t* centre = pixels + index;
  return static_cast<uint8_t>(centre[offsets[0]] | centre[offsets[1]] << 1 |
                              centre[offsets[2]] << 2 | centre[offsets[3]] << 3 |
                              centre[offsets[4]] << 4 | centre[offsets[5]] << 5 |
                              centre[offsets[6]] << 6 | centre[offsets[7]] << 7);
}

bool emptyRun(const uint8_t* first) {
  uint64_t eight = 0;
  std::memcpy(&eight, first, sizeof eight);
  return eight == 0;
}

// One pass over every standing pixel, each judged on the image as it stood
// before the pass: a row's removals wait until the row below has been judged.
// Appends the removed pixels to `removals`.
void sweepPass(BinaryImage& ridges, const uint8_t* removable, std::vector<uint32_t>& removals) {
  uint8_t* const pixels = ridges.values.data();
  const RingOffsets offsets = ringOffsets(ridges.stride);
  std::size_t previousRow = removals.size();
  for (int y = 0; y < ridges.height; ++y) {
    const std::size_t thisRow = removals.size();
    const std::ptrdiff_t rowStart = ridges.index(0, y);
    const std::ptrdiff_t rowEnd = rowStart + ridges.width;
    // Background cannot go: runs of eight empty pixels are passed over whole.
    for (std::ptrdiff_t runStart = rowStart; runStart < rowEnd; runStart += 8) {
      const std::ptrdiff_t runEnd = std::min<std::ptrdiff_t>(runStart + 8, rowEnd);
      if (runEnd - runStart == 8 && emptyRun(pixels + runStart)) continue;
      for (std::ptrdiff_t index = runStart; index < runEnd; ++index) {
        if (pixels[index] && removable[codeAt(pixels, offsets, index)]) {
          removals.push_back(static_cast<uint32_t>(index));
        }
      }
    }
    for (std::size_t k = previousRow; k < thisRow; ++k) pixels[removals[k]] = 0;
    previousRow = thisRow;
  }
  for (std::size_t k = previousRow; k < removals.size(); ++k) pixels[removals[k]] = 0;
}

}  // namespace

void thinRidges(BinaryImage& ridges) {
  const Tables& table = tables();
  const RingOffsets offsets = ringOffsets(ridges.stride);
  uint8_t* const pixels = ridges.values.data();
  // Judging a pixel again whose neighbourhood has not changed since the last
  // pass of the same kind judged it cannot remove it. So the first two passes
  // judge every pixel, and each later pass only the pixels standing next to a
  // removal of one of the two passes before it.
  // No list holds a pixel twice, so reserving a place for every pixel means
  // no list ever moves; only the pages written to are touched.
  std::vector<uint32_t> removedBefore;
  std::vector<uint32_t> removedLast;
  std::vector<uint32_t> removedNow;
  std::vector<uint32_t> candidates;
  for (auto* list : {&removedBefore, &removedLast, &removedNow, &candidates}) {
    list->reserve(ridges.values.size());
  }
  sweepPass(ridges, table.firstPass, removedBefore);
  sweepPass(ridges, table.secondPass, removedLast);
  // While a pass lists its candidates, a listed pixel holds kListed instead
  // of 1; the marks are gone before any pixel is judged.
  constexpr uint8_t kListed = 3;
  for (int pass = 2; !removedBefore.empty() || !removedLast.empty(); ++pass) {
    candidates.clear();
    for (const auto* removed : {&removedBefore, &removedLast}) {
      for (uint32_t index : *removed) {
        for (std::ptrdiff_t offset : offsets) {
          const std::ptrdiff_t neighbour = static_cast<std::ptrdiff_t>(index) + offset;
          if (pixels[neighbour] != 1) continue;
          pixels[neighbour] = kListed;
          candidates.push_back(static_cast<uint32_t>(neighbour));
        }
      }
    }
    for (uint32_t index : candidates) pixels[index] = 1;
    const uint8_t* removable = pass % 2 == 0 ? table.firstPass : table.secondPass;
    removedNow.clear();
    for (uint32_t index : candidates) {
      if (removable[codeAt(pixels, offsets, index)]) removedNow.push_back(index);
    }
    for (uint32_t index : removedNow) pixels[index] = 0;
    std::swap(removedBefore, removedLast);
    std::swap(removedLast, removedNow);
  }
  // One sequential pass in image order: each removal is judged on the pixels
  // left so far, so no line is cut.
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      std::ptrdiff_t index = ridges.index(x, y);
      if (pixels[index] && table.corner[codeAt(pixels, offsets, index)]) {
        pixels[index] = 0;
      }
    }
  }
}

}  // namespace qelo
