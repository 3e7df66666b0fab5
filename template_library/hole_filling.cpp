#include "hole_filling.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qelo {

void fillSmallHoles(BinaryImage& ridges, int maximumArea) {
  constexpr uint8_t kUnseen = 0;
  constexpr uint8_t kSeen = 1;
  constexpr uint8_t kFrame = 2;  // the zero border around the image
  const std::ptrdiff_t stride = ridges.stride;
  const std::ptrdiff_t steps[4] = {-stride, 1, stride, -1};
  std::vector<uint8_t> state(ridges.values.size(), kFrame);
  for (int y = 0; y < ridges.height; ++y) {
    const std::ptrdiff_t rowStart = ridges.index(0, y);
    std::fill(state.begin() + rowStart, state.begin() + rowStart + ridges.width, kUnseen);
  }
  std::vector<std::ptrdiff_t> patch;
  for (int y = 0; y < ridges.height; ++y) {
    for (int x = 0; x < ridges.width; ++x) {
      const std::ptrdiff_t start = ridges.index(x, y);
      if (ridges.values[static_cast<std::size_t>(start)] ||
          state[static_cast<std::size_t>(start)] != kUnseen) {
        continue;
      }
      // Every pixel of the patch is visited and marked, even past the size
      // limit, so that each valley is walked only once.
      patch.assign(1, start);
      state[static_cast<std::size_t>(start)] = kSeen;
      bool open = false;
      for (std::size_t next = 0; next < patch.size(); ++next) {
        for (std::ptrdiff_t step : steps) {
          const std::size_t neighbour = static_cast<std::size_t>(patch[next] + step);
          if (state[neighbour] == kFrame) {
            open = true;
          } else if (state[neighbour] == kUnseen && !ridges.values[neighbour]) {
            state[neighbour] = kSeen;
            patch.push_back(patch[next] + step);
          }
        }
      }
      if (open || patch.size() > static_cast<std::size_t>(maximumArea)) continue;
      for (std::ptrdiff_t pixel : patch) ridges.values[static_cast<std::size_t>(pixel)] = 1;
    }
  }
}

}  // namespace qelo
