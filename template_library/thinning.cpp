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
  uint8_t corner[256];
};

Tables buildTables() {
  Tables tables{};
  for (int value = 0; value < 256; ++value) {
    auto code = static_cast<uint8_t>(value);
    int count = setCount(code);
    bool n = has(code, kNorth);
    bool e = has(code, kEast);
    bool s = has(code, kSouth);
    bool w = has(code, kWest);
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

using RingOffsets = std::array<std::ptrdiff_t, 8>;

inline uint8_t codeAt(const uint8_t* pixels, const RingOffsets& offsets, std::ptrdiff_t index) {
  const uint8_t* centre = pixels + index;
  return static_cast<uint8_t>(centre[offsets[0]] | centre[offsets[1]] << 1 |
                              centre[offsets[2]] << 2 | centre[offsets[3]] << 3 |
                              centre[offsets[4]] << 4 | centre[offsets[5]] << 5 |
                              centre[offsets[6]] << 6 | centre[offsets[7]] << 7);
}

// Sixteen pixels of a row side by side; the pixels are 0 or 1, so sums of up
// to eight neighbours and bitwise tests work lane by lane. The lanes map onto
// the machine's vector registers.
constexpr int kLanes = 16;
using Lanes = uint8_t __attribute__((vector_size(kLanes)));

Lanes loadLanes(const uint8_t* first) {
  Lanes lanes;
  std::memcpy(&lanes, first, sizeof lanes);
  return lanes;
}

bool allZero(const Lanes& lanes) {
  uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

enum class PassKind { First, Second };

// The four neighbours a pixel's ring starts with, and the others, as lanes.
struct Neighbours {
  Lanes n, ne, e, se, s, sw, w, nw;
};

Neighbours neighboursOf(const uint8_t* centre, std::ptrdiff_t stride) {
  return {loadLanes(centre - stride),     loadLanes(centre - stride + 1), loadLanes(centre + 1),
          loadLanes(centre + stride + 1), loadLanes(centre + stride),     loadLanes(centre + stride - 1),
          loadLanes(centre - 1),          loadLanes(centre - stride - 1)};
}

// 1 in each lane whose pixel the pass removes: a standing pixel with 2 to 6
// standing neighbours in one run around the ring, and not in the kind's
// corners of the north, east, south and west neighbours.
Lanes removableLanes(const uint8_t* centre, std::ptrdiff_t stride, PassKind kind) {
  const auto [n, ne, e, se, s, sw, w, nw] = neighboursOf(centre, stride);
  const Lanes count = n + ne + e + se + s + sw + w + nw;
  // A run starts where an unset position is followed by a set one.
  const Lanes runs = (ne & ~n) + (e & ~ne) + (se & ~e) + (s & ~se) + (sw & ~s) + (w & ~sw) +
                     (nw & ~w) + (n & ~nw);
  const Lanes corner = kind == PassKind::First ? e & s & (n | w) : n & w & (e | s);
  // Comparisons give all ones where true, which keeps the centre's 0 or 1;
  // counts below 2 wrap round to above 4.
  const auto keep = (static_cast<Lanes>(count - 2) <= 4) & (runs == 1) & (corner == 0);
  return loadLanes(centre) & (Lanes)keep;
}

// Pixels standing in the inner corner of two of their 4-neighbours.
Lanes cornerLanes(const uint8_t* centre, std::ptrdiff_t stride) {
  const auto [n, ne, e, se, s, sw, w, nw] = neighboursOf(centre, stride);
  return loadLanes(centre) & ((n & e) | (e & s) | (s & w) | (w & n));
}

// One pass over the rows flagged in `judge`, each pixel judged on the image
// as it stood before the pass: a row's removals wait until the row below has
// been judged. Sets `removed[y]` for the rows that lost pixels and returns
// whether any did.
bool sweepPass(BinaryImage& ridges, PassKind kind, const std::vector<uint8_t>& judge,
               std::vector<uint8_t>& removed) {
  const std::ptrdiff_t stride = ridges.stride;
  const std::size_t width = static_cast<std::size_t>(ridges.width);
  uint8_t* const pixels = ridges.values.data();
  std::vector<uint8_t> pending(width);
  std::vector<uint8_t> judged(width);
  bool anyRemoved = false;
  int pendingRow = -1;
  auto applyPending = [&]() {
    if (pendingRow < 0) return;
    uint8_t* row = pixels + ridges.index(0, pendingRow);
    for (std::size_t x = 0; x < width; ++x) row[x] &= static_cast<uint8_t>(pending[x] ^ 1);
    pendingRow = -1;
  };
  for (int y = 0; y < ridges.height; ++y) {
    if (!judge[static_cast<std::size_t>(y)]) {
      applyPending();
      continue;
    }
    uint8_t* const row = pixels + ridges.index(0, y);
    Lanes rowRemovals = {};
    // The last block ends at the row's end and may overlap the one before;
    // both judge the same unchanged pixels alike.
    for (std::size_t x = 0; x < width; x += kLanes) {
      const std::size_t first = std::min(x, width - kLanes);
      const Lanes lanes =
          allZero(loadLanes(row + first)) ? Lanes{} : removableLanes(row + first, stride, kind);
      std::memcpy(&judged[first], &lanes, sizeof lanes);
      rowRemovals |= lanes;
    }
    applyPending();
    if (!allZero(rowRemovals)) {
      removed[static_cast<std::size_t>(y)] = 1;
      anyRemoved = true;
      std::swap(pending, judged);
      pendingRow = y;
    }
  }
  applyPending();
  return anyRemoved;
}

// The rows a pass must judge: those next to a row that lost pixels in
// either of the two passes before it.
void rowsNearRemovals(const std::vector<uint8_t>& before, const std::vector<uint8_t>& last,
                      std::vector<uint8_t>& judge) {
  const std::size_t rows = judge.size();
  for (std::size_t y = 0; y < rows; ++y) {
    bool near = false;
    for (std::size_t r = y == 0 ? 0 : y - 1; r <= std::min(y + 1, rows - 1); ++r) {
      near = near || before[r] || last[r];
    }
    judge[y] = near ? 1 : 0;
  }
}

}  // namespace

void thinRidges(BinaryImage& ridges) {
  const Tables& table = tables();
  const std::size_t rows = static_cast<std::size_t>(ridges.height);
  // Judging a pixel again whose neighbourhood has not changed since the last
  // pass of the same kind judged it cannot remove it. So the first two passes
  // judge every row, and each later pass only the rows next to a row that
  // lost pixels in one of the two passes before it.
  std::vector<uint8_t> judge(rows, 1);
  std::vector<uint8_t> removedBefore(rows, 0);
  std::vector<uint8_t> removedLast(rows, 0);
  bool anyBefore = sweepPass(ridges, PassKind::First, judge, removedBefore);
  bool anyLast = sweepPass(ridges, PassKind::Second, judge, removedLast);
  for (int pass = 2; anyBefore || anyLast; ++pass) {
    rowsNearRemovals(removedBefore, removedLast, judge);
    // The oldest pass's flags make room for this one's.
    std::fill(removedBefore.begin(), removedBefore.end(), 0);
    const bool anyNow = sweepPass(ridges, pass % 2 == 0 ? PassKind::First : PassKind::Second,
                                  judge, removedBefore);
    std::swap(removedBefore, removedLast);
    anyBefore = anyLast;
    anyLast = anyNow;
  }
  // One sequential pass in image order: each removal is judged on the pixels
  // left so far, so no line is cut. Removals take no pixel into a corner, so
  // a block without corner pixels before it is walked keeps none.
  const RingOffsets offsets = ringOffsets(ridges.stride);
  uint8_t* const pixels = ridges.values.data();
  const std::ptrdiff_t width = ridges.width;
  for (int y = 0; y < ridges.height; ++y) {
    const std::ptrdiff_t rowStart = ridges.index(0, y);
    for (std::ptrdiff_t x = 0; x < width; x += kLanes) {
      const std::ptrdiff_t end = std::min(x + kLanes, width);
      if (end - x == kLanes && allZero(cornerLanes(pixels + rowStart + x, ridges.stride))) continue;
      for (std::ptrdiff_t index = rowStart + x; index < rowStart + end; ++index) {
        if (pixels[index] && table.corner[codeAt(pixels, offsets, index)]) pixels[index] = 0;
      }
    }
  }
}

}  // namespace qelo
