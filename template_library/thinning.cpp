#include "thinning.h"

#include <algorithm>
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
  const auto offsets = ringOffsets(ridges.stride);
  uint8_t* const pixels = ridges.values.data();
  auto codeAt = [&offsets, pixels](std::ptrdiff_t index) {
    const uint8_t* centre = pixels + index;
    return static_cast<uint8_t>(centre[offsets[0]] | centre[offsets[1]] << 1 | centre[offsets[2]] << 2 |
                                centre[offsets[3]] << 3 | centre[offsets[4]] << 4 |
                                centre[offsets[5]] << 5 | centre[offsets[6]] << 6 |
                                centre[offsets[7]] << 7);
  };
  // Only pixels on the edge of a ridge can go, and a pixel judged by both
  // passes needs judging again only after a neighbour has gone. `changed`
  // holds the last pass that must judge a pixel: both passes after the one
  // that removed a neighbour of it.
  std::vector<int> changed(ridges.values.size(), -1);
  std::vector<uint8_t> listed(ridges.values.size(), 0);
  std::vector<std::ptrdiff_t> active;
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      std::ptrdiff_t index = ridges.index(x, y);
      if (pixels[index] && codeAt(index) != 0xFF) {
        active.push_back(index);
        listed[static_cast<std::size_t>(index)] = 1;
        changed[static_cast<std::size_t>(index)] = 1;
      }
    }
  }
  std::vector<std::ptrdiff_t> removals;
  int passesWithoutRemoval = 0;
  for (int pass = 0; passesWithoutRemoval < 2 && !active.empty(); ++pass) {
    const uint8_t* removable = pass % 2 == 0 ? table.firstPass : table.secondPass;
    removals.clear();
    for (std::ptrdiff_t index : active) {
      if (removable[codeAt(index)]) removals.push_back(index);
    }
    passesWithoutRemoval = removals.empty() ? passesWithoutRemoval + 1 : 0;
    for (std::ptrdiff_t index : removals) ridges.values[static_cast<std::size_t>(index)] = 0;
    for (std::ptrdiff_t index : removals) {
      for (std::ptrdiff_t offset : offsets) {
        std::size_t neighbour = static_cast<std::size_t>(index + offset);
        if (!ridges.values[neighbour]) continue;
        changed[neighbour] = pass + 2;
        if (!listed[neighbour]) {
          listed[neighbour] = 1;
          active.push_back(index + offset);
        }
      }
    }
    // Keep the pixels still standing that the next pass has not judged since
    // their neighbourhood last changed.
    std::size_t kept = 0;
    for (std::ptrdiff_t index : active) {
      std::size_t at = static_cast<std::size_t>(index);
      if (ridges.values[at] && changed[at] > pass) {
        active[kept++] = index;
      } else {
        listed[at] = 0;
      }
    }
    active.resize(kept);
  }
  // One sequential pass in image order: each removal is judged on the pixels
  // left so far, so no line is cut.
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      std::ptrdiff_t index = ridges.index(x, y);
      if (pixels[index] && table.corner[codeAt(index)]) {
        pixels[index] = 0;
      }
    }
  }
}

}  // namespace qelo
