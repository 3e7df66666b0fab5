// SPDX-License-Identifier: MIT
#include "hole_filling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "vector_paths.h"

namespace qelo {
namespace {

// A horizontal run of valley pixels [begin, end) of one row; the runs that
// touch from one row to the next are joined into patches by union-find, so
// that the image is read once and each patch is measured without a flood.
struct Run {
  // Made in place in its list: built on the stack and copied, the two halves
  // would be stored apart and read back as one, which stalls the processor.
  Run(int32_t runBegin, int32_t runEnd) : begin(runBegin), end(runEnd) {}
  int32_t begin;
  int32_t end;
};

class Patches {
 public:
  explicit Patches(std::size_t expected) { nodes_.reserve(expected); }

  /// A patch open to the image edge counts as larger than any hole.
  void add(int area, bool open) {
    nodes_.emplace_back(static_cast<uint32_t>(nodes_.size()), open ? kOpenArea : area);
  }

  std::size_t root(std::size_t run) {
    while (nodes_[run].parent != run) {
      nodes_[run].parent = nodes_[nodes_[run].parent].parent;
      run = nodes_[run].parent;
    }
    return run;
  }

  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (nodes_[a].area < nodes_[b].area) std::swap(a, b);
    nodes_[b].parent = static_cast<uint32_t>(a);
    // An open patch stays open; two such sums still fit.
    nodes_[a].area = std::min(kOpenArea, nodes_[a].area + nodes_[b].area);
  }

  bool isSmallHole(std::size_t run, int maximumArea) {
    return nodes_[root(run)].area <= maximumArea;
  }

 private:
  static constexpr int32_t kOpenArea = std::numeric_limits<int32_t>::max() / 2;

  // Eight bytes a run, so that the lists of a large image stay small.
  struct Node {
    Node(uint32_t nodeParent, int32_t nodeArea) : parent(nodeParent), area(nodeArea) {}
    uint32_t parent;
    int32_t area;
  };
  std::vector<Node> nodes_;
};

// The valley pixels of a row of 0/1 pixels as bits, pixel x as bit x % 64 of
// word x / 64, and no bits past the row's end.
void valleyBits(const uint8_t* row, int width, std::vector<uint64_t>& words) {
  words.assign(static_cast<std::size_t>(width + 63) / 64, 0);
  int x = 0;
#if QELO_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const auto valleys = static_cast<uint64_t>(
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, zero))));
    words[static_cast<std::size_t>(x / 64)] |= valleys << (x % 64);
  }
#endif
  for (; x < width; ++x) {
    words[static_cast<std::size_t>(x / 64)] |= static_cast<uint64_t>(row[x] == 0) << (x % 64);
  }
}

// Calls `found(begin, end)` for each run of set bits of `words`, in order, a
// run still open after the last word ending at `width`. A run begins or ends
// where a bit differs from the one before it: the changes are found a word at
// a time, so that only the runs take steps of their own.
template <typename Found>
void forEachRun(const std::vector<uint64_t>& words, int width, Found found) {
  uint64_t carry = 0;  // the last bit of the word before
  int begin = -1;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const uint64_t bits = words[k];
    for (uint64_t changes = bits ^ (bits << 1 | carry); changes != 0; changes &= changes - 1) {
      const int position = static_cast<int>(k * 64) + __builtin_ctzll(changes);
      if (begin < 0) {
        begin = position;
      } else {
        found(begin, position);
        begin = -1;
      }
    }
    carry = bits >> 63;
  }
  if (begin >= 0) found(begin, width);
}

}  // namespace

void fillSmallHoles(BinaryImage& ridges, int maximumArea) {
  // About one run per ridge crossed in a row.
  const std::size_t expected = static_cast<std::size_t>(ridges.width) * ridges.height / 8;
  std::vector<Run> runs;
  runs.reserve(expected);
  // rowRuns[y] is the first run of row y; the last entry ends the list.
  std::vector<std::size_t> rowRuns;
  rowRuns.reserve(static_cast<std::size_t>(ridges.height) + 1);
  Patches patches(expected);
  std::vector<uint64_t> valleys;
  std::size_t previousFirst = 0;
  for (int y = 0; y < ridges.height; ++y) {
    const std::size_t rowFirst = runs.size();
    rowRuns.push_back(rowFirst);
    const uint8_t* row = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    const bool edgeRow = y == 0 || y == ridges.height - 1;
    valleyBits(row, ridges.width, valleys);
    forEachRun(valleys, ridges.width, [&](int32_t begin, int32_t end) {
      runs.emplace_back(begin, end);
      patches.add(end - begin, edgeRow || begin == 0 || end == ridges.width);
    });
    // Join each run with the runs of the row above that share a column.
    std::size_t above = previousFirst;
    for (std::size_t i = rowFirst; i < runs.size(); ++i) {
      while (above < rowFirst && runs[above].end <= runs[i].begin) ++above;
      for (std::size_t j = above; j < rowFirst && runs[j].begin < runs[i].end; ++j) {
        patches.join(i, j);
      }
    }
    previousFirst = rowFirst;
  }
  rowRuns.push_back(runs.size());
  for (int y = 0; y < ridges.height; ++y) {
    uint8_t* row = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    for (std::size_t i = rowRuns[static_cast<std::size_t>(y)];
         i < rowRuns[static_cast<std::size_t>(y) + 1]; ++i) {
      if (!patches.isSmallHole(i, maximumArea)) continue;
      std::fill(row + runs[i].begin, row + runs[i].end, 1);
    }
  }
}

}  // namespace qelo
