#include "thinning.h"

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

std::array<std::ptrdiff_t, 8> ringOffsets(int stride) {
  const std::ptrdiff_t s = stride;
  return {-s, -s + 1, 1, s + 1, s, s - 1, -1, -s - 1};
}

uint8_t neighbourCode(const BinaryImage& image, std::ptrdiff_t index) {
  const auto offsets = ringOffsets(image.stride);
  const uint8_t* centre = image.values.data() + index;
  unsigned code = 0;
  for (int i = 0; i < 8; ++i) code |= static_cast<unsigned>(centre[offsets[i]] != 0) << i;
  return static_cast<uint8_t>(code);
}

int crossingNumber(uint8_t code) { return tables().crossings[code]; }

void thinRidges(BinaryImage& ridges) {
  const Tables& table = tables();
  std::vector<std::ptrdiff_t> candidates;
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      if (ridges.at(x, y)) candidates.push_back(ridges.index(x, y));
    }
  }
  std::vector<std::ptrdiff_t> removals;
  bool changed = true;
  while (changed) {
    changed = false;
    for (const uint8_t* pass : {table.firstPass, table.secondPass}) {
      removals.clear();
      for (std::ptrdiff_t index : candidates) {
        if (pass[neighbourCode(ridges, index)]) removals.push_back(index);
      }
      for (std::ptrdiff_t index : removals) ridges.values[static_cast<std::size_t>(index)] = 0;
      changed = changed || !removals.empty();
      if (!removals.empty()) {
        std::size_t kept = 0;
        for (std::ptrdiff_t index : candidates) {
          if (ridges.values[static_cast<std::size_t>(index)]) candidates[kept++] = index;
        }
        candidates.resize(kept);
      }
    }
  }
  // One sequential pass: each removal is judged on the pixels left so far, so
  // no line is cut.
  for (std::ptrdiff_t index : candidates) {
    if (table.corner[neighbourCode(ridges, index)]) ridges.values[static_cast<std::size_t>(index)] = 0;
  }
}

}  // namespace qelo
