#include "hole_filling.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qelo {
namespace {

// A horizontal run of valley pixels [begin, end) of one row; the runs that
// touch from one row to the next are joined into patches by union-find, so
// that the image is read once and each patch is measured without a flood.
struct Run {
  int row = 0;
  int begin = 0;
  int end = 0;
};

class Patches {
 public:
  explicit Patches(std::size_t expected) { nodes_.reserve(expected); }

  void add(int area, bool open) { nodes_.push_back({nodes_.size(), area, open}); }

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
    nodes_[b].parent = a;
    nodes_[a].area += nodes_[b].area;
    nodes_[a].open = nodes_[a].open || nodes_[b].open;
  }

  bool isSmallHole(std::size_t run, int maximumArea) {
    const Node& top = nodes_[root(run)];
    return !top.open && top.area <= maximumArea;
  }

 private:
  struct Node {
    std::size_t parent;
    int area;
    bool open;
  };
  std::vector<Node> nodes_;
};

}  // namespace

void fillSmallHoles(BinaryImage& ridges, int maximumArea) {
  // About one run per ridge crossed in a row.
  const std::size_t expected = static_cast<std::size_t>(ridges.width) * ridges.height / 8;
  std::vector<Run> runs;
  runs.reserve(expected);
  Patches patches(expected);
  std::size_t previousFirst = 0;
  for (int y = 0; y < ridges.height; ++y) {
    const std::size_t rowFirst = runs.size();
    const uint8_t* row = &ridges.values[static_cast<std::size_t>(ridges.index(0, y))];
    // The map holds only 0 and 1, so memchr finds both ends of each run.
    const uint8_t* const rowEnd = row + ridges.width;
    const uint8_t* cursor = row;
    while (cursor < rowEnd) {
      const void* valley = std::memchr(cursor, 0, static_cast<std::size_t>(rowEnd - cursor));
      if (valley == nullptr) break;
      const uint8_t* runBegin = static_cast<const uint8_t*>(valley);
      const void* ridge = std::memchr(runBegin, 1, static_cast<std::size_t>(rowEnd - runBegin));
      cursor = ridge == nullptr ? rowEnd : static_cast<const uint8_t*>(ridge);
      const int begin = static_cast<int>(runBegin - row);
      const int end = static_cast<int>(cursor - row);
      const bool open = y == 0 || y == ridges.height - 1 || begin == 0 || end == ridges.width;
      runs.push_back({y, begin, end});
      patches.add(end - begin, open);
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
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!patches.isSmallHole(i, maximumArea)) continue;
    const Run& run = runs[i];
    const std::size_t first = static_cast<std::size_t>(ridges.index(run.begin, run.row));
    std::fill(ridges.values.begin() + static_cast<std::ptrdiff_t>(first),
              ridges.values.begin() + static_cast<std::ptrdiff_t>(first) + (run.end - run.begin), 1);
  }
}

}  // namespace qelo
