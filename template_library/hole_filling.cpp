#include "hole_filling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qelo {
namespace {

// A horizontal run of valley pixels [begin, end) of one row; the runs that
// touch from one row to the next are joined into patches by union-find, so
// that the image is read once and each patch is measured without a flood.
struct Run {
  int32_t begin = 0;
  int32_t end = 0;
};

class Patches {
 public:
  explicit Patches(std::size_t expected) { nodes_.reserve(expected); }

  /// A patch open to the image edge counts as larger than any hole.
  void add(int area, bool open) {
    nodes_.push_back({static_cast<uint32_t>(nodes_.size()), open ? kOpenArea : area});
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
    uint32_t parent;
    int32_t area;
  };
  std::vector<Node> nodes_;
};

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
  std::size_t previousFirst = 0;
  for (int y = 0; y < ridges.height; ++y) {
    const std::size_t rowFirst = runs.size();
    rowRuns.push_back(rowFirst);
    const uint8_t* row = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    const bool edgeRow = y == 0 || y == ridges.height - 1;
    // The map holds only 0 and 1, so memchr finds both ends of each run.
    const uint8_t* const rowEnd = row + ridges.width;
    const uint8_t* cursor = row;
    while (cursor < rowEnd) {
      const void* valley = std::memchr(cursor, 0, static_cast<std::size_t>(rowEnd - cursor));
      if (valley == nullptr) break;
      const uint8_t* runBegin = static_cast<const uint8_t*>(valley);
      const void* ridge = std::memchr(runBegin, 1, static_cast<std::size_t>(rowEnd - runBegin));
      cursor = ridge == nullptr ? rowEnd : static_cast<const uint8_t*>(ridge);
      const auto begin = static_cast<int32_t>(runBegin - row);
      const auto end = static_cast<int32_t>(cursor - row);
      runs.push_back({begin, end});
      patches.add(end - begin, edgeRow || begin == 0 || end == ridges.width);
    }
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
