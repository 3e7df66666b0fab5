// SPDX-License-Identifier: MIT
#include "thinning.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vector_paths.h"

namespace qelo {
namespace {

// Ring bit positions.
constexpr int kNorth = 0;
constexpr int kEast = 2;
constexpr int kSouth = 4;
constexpr int kWest = 6;

constexpr bool has(uint8_t code, int position) { return ((code >> position) & 1u) != 0; }

constexpr int setCount(uint8_t code) {
  int count = 0;
  for (int i = 0; i < 8; ++i) count += has(code, i);
  return count;
}

constexpr int findGroup(const int (&group)[8], int i) {
  while (group[i] != i) i = group[i];
  return i;
}

// Number of 8-connected groups among the set neighbours (ring positions that
// touch each other, including N and E across an empty NE).
constexpr int neighbourGroups(uint8_t code) {
  constexpr int kPositions[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                    {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
  int group[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) {
      if (!has(code, i) || !has(code, j)) continue;
      int dx = kPositions[i][0] - kPositions[j][0];
      int dy = kPositions[i][1] - kPositions[j][1];
      if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
        group[findGroup(group, i)] = findGroup(group, j);
    }
  }
  int groups = 0;
  for (int i = 0; i < 8; ++i) groups += has(code, i) && findGroup(group, i) == i;
  return groups;
}

struct CornerTable {
  uint8_t corner[256];
};

// Built by the compiler, so that no process spends time on it.
constexpr CornerTable buildCornerTable() {
  CornerTable table{};
  for (int value = 0; value < 256; ++value) {
    auto code = static_cast<uint8_t>(value);
    int count = setCount(code);
    bool n = has(code, kNorth);
    bool e = has(code, kEast);
    bool s = has(code, kSouth);
    bool w = has(code, kWest);
    // A pixel in the inner corner of two set 4-neighbours is redundant when
    // its neighbours stay one connected group without it. With all four set
    // it is where two lines cross: without it the four arms would meet in a
    // ring around a hole.
    bool orthogonalPair = (n && e) || (e && s) || (s && w) || (w && n);
    table.corner[value] =
        orthogonalPair && !(n && e && s && w) && count >= 2 && neighbourGroups(code) == 1;
  }
  return table;
}

constexpr CornerTable kCorners = buildCornerTable();

// Sixteen pixels of a row side by side, for the corner pass; the pixels are
// 0 or 1, so bitwise tests work lane by lane. The lanes map onto the
// machine's vector registers.
constexpr int kLanes = 16;
using Lanes = uint8_t __attribute__((vector_size(kLanes)));

Lanes loadLanes(const uint8_t* first) {
  Lanes lanes;
  std::memcpy(&lanes, first, sizeof lanes);
  return lanes;
}

// Bit i set where lane i is not 0.
uint32_t laneBits(const Lanes& lanes) {
#if QELO_SSE2
  __m128i bytes;
  std::memcpy(&bytes, &lanes, sizeof bytes);
  static_assert(kLanes == 16);
  const __m128i zero = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(zero)) ^ 0xffffu;
#else
  uint32_t bits = 0;
  for (int i = 0; i < kLanes; ++i) bits |= static_cast<uint32_t>(lanes[i] != 0) << i;
  return bits;
#endif
}

// Pixels standing in the inner corner of two of their 4-neighbours.
Lanes cornerLanes(const uint8_t* centre, std::ptrdiff_t stride) {
  const Lanes n = loadLanes(centre - stride);
  const Lanes e = loadLanes(centre + 1);
  const Lanes s = loadLanes(centre + stride);
  const Lanes w = loadLanes(centre - 1);
  return loadLanes(centre) & ((n & e) | (e & s) | (s & w) | (w & n));
}

// Eight pixels of 0 or 1 as the eight low bits (bit i for byte i) and back.
uint64_t packEight(const uint8_t* pixels) {
  uint64_t eight = 0;
  std::memcpy(&eight, pixels, sizeof eight);
  return (eight * 0x0102040810204080u) >> 56;
}

struct SpreadTable {
  uint64_t bytes[256];
};

constexpr SpreadTable makeSpreadTable() {
  SpreadTable table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i)
      table.bytes[bits] |= static_cast<uint64_t>((bits >> i) & 1) << (8 * i);
  }
  return table;
}

constexpr SpreadTable kSpread = makeSpreadTable();

// The pixels as bits, 64 to a word (bit i of word k is pixel 64 k + i), with
// an empty row above and below and an empty word before and after each row.
class BitImage {
 public:
  explicit BitImage(const BinaryImage& image)
      : width_(image.width),
        height_(image.height),
        words_((image.width + 63) / 64),
        stride_(words_ + 2),
        bits_(static_cast<std::size_t>(stride_) * (image.height + 2), 0) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* pixels = &image.values[static_cast<std::size_t>(image.index(0, y))];
      uint64_t* words = row(y);
      int x = 0;
      for (; x + 8 <= width_; x += 8) words[x / 64] |= packEight(pixels + x) << (x % 64);
      for (; x < width_; ++x) words[x / 64] |= static_cast<uint64_t>(pixels[x] != 0) << (x % 64);
    }
  }

  int words() const { return words_; }
  int height() const { return height_; }
  /// The first word of row y, for y from -1 to height(); the rows outside the
  /// image and the words at index -1 and words() are empty.
  uint64_t* row(int y) { return &bits_[static_cast<std::size_t>(y + 1) * stride_ + 1]; }

  /// Clears in `image` the pixels cleared here.
  void clearRemovedIn(BinaryImage& image) {
    for (int y = 0; y < height_; ++y) {
      uint8_t* pixels = &image.values[static_cast<std::size_t>(image.index(0, y))];
      const uint64_t* words = row(y);
      int x = 0;
      for (; x + 8 <= width_; x += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, pixels + x, sizeof eight);
        eight &= kSpread.bytes[(words[x / 64] >> (x % 64)) & 0xFF];
        std::memcpy(pixels + x, &eight, sizeof eight);
      }
      for (; x < width_; ++x) pixels[x] &= static_cast<uint8_t>((words[x / 64] >> (x % 64)) & 1);
    }
  }

 private:
  int width_;
  int height_;
  int words_;
  int stride_;
  std::vector<uint64_t> bits_;
};

enum class PassKind { First, Second };

// Two words of a row side by side, for the passes; the machine's vector
// registers take them in one.
using WordPair = uint64_t __attribute__((vector_size(16)));

uint64_t loadBits(const uint64_t* word, uint64_t) { return *word; }

WordPair loadBits(const uint64_t* word, WordPair) {
  WordPair pair;
  std::memcpy(&pair, word, sizeof pair);
  return pair;
}

// The bits of the pixels that the pass removes among the 64 of word k of
// the row `middle` (or the 128 of words k and k + 1, for Bits a WordPair):
// standing pixels with 2 to 6 standing neighbours in one run around the ring,
// and not in the kind's corners of the north, east, south and west neighbours.
template <typename Bits>
Bits removableBits(const uint64_t* above, const uint64_t* middle, const uint64_t* below, int k,
                   PassKind kind) {
  auto load = [](const uint64_t* word) { return loadBits(word, Bits{}); };
  // The east neighbour of pixel i is pixel i + 1, so its bits move down.
  auto east = [&](const uint64_t* row) { return load(row + k) >> 1 | load(row + k + 1) << 63; };
  auto west = [&](const uint64_t* row) { return load(row + k) << 1 | load(row + k - 1) >> 63; };
  const Bits n = load(above + k);
  const Bits e = east(middle);
  const Bits s = load(below + k);
  const Bits w = west(middle);
  const Bits ring[8] = {n, east(above), e, east(below), s, west(below), w, west(above)};
  Bits runOne = Bits{};
  Bits runTwo = Bits{};
  Bits setPair = Bits{};
  Bits anySetOfPair = ~Bits{};
  for (int i = 0; i < 8; ++i) {
    const Bits value = ring[i];
    const Bits next = ring[(i + 1) % 8];
    // A run starts where an unset position is followed by a set one.
    const Bits start = next & ~value;
    runTwo |= runOne & start;
    runOne |= start;
    setPair |= value & next;
    anySetOfPair &= value | next;
  }
  // With one run around the ring, two set positions side by side mean at
  // least two set, and two unset side by side at most six.
  const Bits oneRun = runOne & ~runTwo;
  const Bits corner = kind == PassKind::First ? e & s & (n | w) : n & w & (e | s);
  return load(middle + k) & oneRun & setPair & ~anySetOfPair & ~corner;
}

// One pass over the rows flagged in `judge`, each pixel judged on the image
// as it stood before the pass: a row's removals wait until the row below has
// been judged. Sets `removed[y]` for the rows that lost pixels and returns
// whether any did.
bool sweepPass(BitImage& image, PassKind kind, const std::vector<uint8_t>& judge,
               std::vector<uint8_t>& removed) {
  const int words = image.words();
  std::vector<uint64_t> pending(static_cast<std::size_t>(words));
  std::vector<uint64_t> judged(static_cast<std::size_t>(words));
  bool anyRemoved = false;
  int pendingRow = -1;
  auto applyPending = [&]() {
    if (pendingRow < 0) return;
    uint64_t* row = image.row(pendingRow);
    for (int k = 0; k < words; ++k) row[k] &= ~pending[static_cast<std::size_t>(k)];
    pendingRow = -1;
  };
  for (int y = 0; y < image.height(); ++y) {
    if (!judge[static_cast<std::size_t>(y)]) {
      applyPending();
      continue;
    }
    const uint64_t* middle = image.row(y);
    uint64_t rowRemovals = 0;
    const uint64_t* above = image.row(y - 1);
    const uint64_t* below = image.row(y + 1);
    int k = 0;
    for (; k + 2 <= words; k += 2) {
      WordPair bits = WordPair{};
      if ((middle[k] | middle[k + 1]) != 0) {
        bits = removableBits<WordPair>(above, middle, below, k, kind);
      }
      judged[static_cast<std::size_t>(k)] = bits[0];
      judged[static_cast<std::size_t>(k) + 1] = bits[1];
      rowRemovals |= bits[0] | bits[1];
    }
    for (; k < words; ++k) {
      const uint64_t bits =
          middle[k] == 0 ? 0 : removableBits<uint64_t>(above, middle, below, k, kind);
      judged[static_cast<std::size_t>(k)] = bits;
      rowRemovals |= bits;
    }
    applyPending();
    if (rowRemovals != 0) {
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
  const std::size_t rows = static_cast<std::size_t>(ridges.height);
  // The passes work on 64 pixels at once.
  BitImage bits(ridges);
  // Judging a pixel again whose neighbourhood has not changed since the last
  // pass of the same kind judged it cannot remove it. So the first two passes
  // judge every row, and each later pass only the rows next to a row that
  // lost pixels in one of the two passes before it.
  std::vector<uint8_t> judge(rows, 1);
  std::vector<uint8_t> removedBefore(rows, 0);
  std::vector<uint8_t> removedLast(rows, 0);
  bool anyBefore = sweepPass(bits, PassKind::First, judge, removedBefore);
  bool anyLast = sweepPass(bits, PassKind::Second, judge, removedLast);
  for (int pass = 2; anyBefore || anyLast; ++pass) {
    rowsNearRemovals(removedBefore, removedLast, judge);
    // The oldest pass's flags make room for this one's.
    std::fill(removedBefore.begin(), removedBefore.end(), 0);
    const bool anyNow =
        sweepPass(bits, pass % 2 == 0 ? PassKind::First : PassKind::Second, judge, removedBefore);
    std::swap(removedBefore, removedLast);
    anyBefore = anyLast;
    anyLast = anyNow;
  }
  bits.clearRemovedIn(ridges);
  // One sequential pass in image order: each removal is judged on the pixels
  // left so far, so no line is cut. Removals take no pixel into a corner, so
  // a block without corner pixels before it is walked keeps none.
  uint8_t* const pixels = ridges.values.data();
  const std::ptrdiff_t width = ridges.width;
  // Nor does a removal put a pixel into a corner that was in none as the
  // block's walk began: only those pixels are judged, each a set pixel until
  // its turn, and the others are not visited, which saves a mispredicted
  // branch on each.
  for (int y = 0; y < ridges.height; ++y) {
    const std::ptrdiff_t rowStart = ridges.index(0, y);
    for (std::ptrdiff_t x = 0; x < width; x += kLanes) {
      const std::ptrdiff_t end = std::min(x + kLanes, width);
      if (end - x == kLanes) {
        for (uint32_t lanes = laneBits(cornerLanes(pixels + rowStart + x, ridges.stride));
             lanes != 0; lanes &= lanes - 1) {
          const std::ptrdiff_t index = rowStart + x + __builtin_ctz(lanes);
          pixels[index] = static_cast<uint8_t>(1 - kCorners.corner[neighbourCode(ridges, index)]);
        }
        continue;
      }
      for (std::ptrdiff_t index = rowStart + x; index < rowStart + end; ++index) {
        if (pixels[index] && kCorners.corner[neighbourCode(ridges, index)]) pixels[index] = 0;
      }
    }
  }
}

}  // namespace qelo
