// SPDX-License-Identifier: MIT
#include "image_edges.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace qelo {
namespace {

// A sensor line steps by at least this many grey levels on average from the
// line inside it,
constexpr int kMinimumStep = 20;
// and by more than this many times as much as either of the next two pairs of
// lines further in step. On seven public sets of six sensors, every side this
// finds is a band of the sensor's own: the dark last column of one sensor (on
// 67 sides of its 80 images, up to 120 times as far), the bright first or last
// column of another (27 sides), a flat or bright row or two on two more (5
// sides); on the three sets whose edges show no band, no side comes above 1.2
// times. Mirroring these lowered bozorth3's EER on the bright-columned sensor
// from 3.70 to 3.01 % and the mean over the sets and their noisy, re-toned,
// rescaled, padded and blurred copies from 3.85 to 3.81 %, leaving the others
// within a pair of scores. Whole numbers throughout: the same result on every
// build.
constexpr int kStepRatio = 3;

// One side of the image seen from outside: line 0 is the outermost.
struct Side {
  const uint8_t* origin;
  std::ptrdiff_t along;   // from one pixel of a line to the next
  std::ptrdiff_t inward;  // from one line to the next one in
  int length;
  int lines;

  uint8_t at(int line, int i) const { return origin[line * inward + i * along]; }
  int64_t step(int outer, int inner) const {
    int64_t sum = 0;
    for (int i = 0; i < length; ++i) sum += std::abs(at(outer, i) - at(inner, i));
    return sum;
  }
  int sensorLines() const {
    // Each depth asks for two more lines inside it.
    for (int depth = std::min(kMaximumEdgeLines, lines - 3); depth >= 1; --depth) {
      const int64_t edge = step(depth - 1, depth);
      const int64_t inside = std::max(step(depth, depth + 1), step(depth + 1, depth + 2));
      // The length added to the steps inside keeps a flat image's lines,
      // which step by next to nothing, from counting.
      if (edge >= int64_t{kMinimumStep} * length && edge > kStepRatio * (inside + length)) {
        return depth;
      }
    }
    return 0;
  }
};

}  // namespace

EdgeLines findSensorEdgeLines(const uint8_t* pixels, int width, int height) {
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t lastRow = static_cast<std::ptrdiff_t>(height - 1) * w;
  EdgeLines lines;
  lines.top = Side{pixels, 1, w, width, height}.sensorLines();
  lines.bottom = Side{pixels + lastRow, 1, -w, width, height}.sensorLines();
  lines.left = Side{pixels, w, 1, height, width}.sensorLines();
  lines.right = Side{pixels + width - 1, w, -1, height, width}.sensorLines();
  return lines;
}

std::vector<uint8_t> withEdgeLinesMirrored(const uint8_t* pixels, int width, int height,
                                           const EdgeLines& lines) {
  std::vector<uint8_t> image(pixels, pixels + static_cast<std::size_t>(width) * height);
  auto at = [&image, width](int x, int y) -> uint8_t& {
    return image[static_cast<std::size_t>(y) * width + x];
  };
  for (int y = 0; y < height; ++y) {
    for (int line = 0; line < lines.left; ++line) at(line, y) = at(2 * lines.left - line, y);
    for (int line = 0; line < lines.right; ++line) {
      at(width - 1 - line, y) = at(width - 1 - 2 * lines.right + line, y);
    }
  }
  for (int x = 0; x < width; ++x) {
    for (int line = 0; line < lines.top; ++line) at(x, line) = at(x, 2 * lines.top - line);
    for (int line = 0; line < lines.bottom; ++line) {
      at(x, height - 1 - line) = at(x, height - 1 - 2 * lines.bottom + line);
    }
  }
  return image;
}

}  // namespace qelo
