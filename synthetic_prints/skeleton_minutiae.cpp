// SPDX-License-Identifier: MIT
#include "synthetic_prints/skeleton_minutiae.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {

namespace {

constexpr int kMeanRadius = 7;        // binarisation window: 15 x 15
constexpr int kForegroundRadius = 12;  // points this close to the background are ignored
constexpr double kForegroundMean = 200.0;
constexpr int kTraceLength = 8;
constexpr double kClusterDistance = 6.0;

using Bitmap = std::vector<std::uint8_t>;

// Sum over the (2 radius + 1)^2 box round each pixel, clipped at the borders.
std::vector<double> boxMean(const std::vector<double>& values, int width, int height, int radius) {
  std::vector<double> integral(static_cast<std::size_t>(width + 1) * (height + 1), 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      integral[(y + 1) * (width + 1) + x + 1] = values[y * width + x] + integral[y * (width + 1) + x + 1] +
                                                integral[(y + 1) * (width + 1) + x] - integral[y * (width + 1) + x];
  std::vector<double> mean(values.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int left = std::max(0, x - radius), right = std::min(width, x + radius + 1);
      const int top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
      const double sum = integral[bottom * (width + 1) + right] - integral[top * (width + 1) + right] -
                         integral[bottom * (width + 1) + left] + integral[top * (width + 1) + left];
      mean[y * width + x] = sum / ((right - left) * (bottom - top));
    }
  }
  return mean;
}

// Neighbours in clockwise order starting north (y down).
constexpr std::array<std::array<int, 2>, 8> kNeighbours = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

std::array<int, 8> neighbourhood(const Bitmap& image, int width, int height, int x, int y) {
  std::array<int, 8> values{};
  for (int index = 0; index < 8; ++index) {
    const int nx = x + kNeighbours[index][0], ny = y + kNeighbours[index][1];
    values[index] = nx >= 0 && ny >= 0 && nx < width && ny < height && image[ny * width + nx];
  }
  return values;
}

// Zhang-Suen thinning, in place.
void thin(Bitmap& image, int width, int height) {
  bool changed = true;
  std::vector<int> removed;
  while (changed) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      removed.clear();
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (!image[y * width + x]) continue;
          const auto p = neighbourhood(image, width, height, x, y);
          int count = 0, transitions = 0;
          for (int index = 0; index < 8; ++index) {
            count += p[index];
            transitions += !p[index] && p[(index + 1) % 8];
          }
          if (count < 2 || count > 6 || transitions != 1) continue;
          const bool first = pass == 0 ? !(p[0] && p[2] && p[4]) && !(p[2] && p[4] && p[6])
                                       : !(p[0] && p[2] && p[6]) && !(p[0] && p[4] && p[6]);
          if (first) removed.push_back(y * width + x);
        }
      }
      for (int index : removed) image[index] = 0;
      changed = changed || !removed.empty();
    }
  }
}

// Follows the skeleton from (x, y) leaving by neighbour `first`; returns the unit vector
// from (x, y) to where it got after kTraceLength steps (or fewer at a branch or end).
std::array<double, 2> traceBranch(const Bitmap& skeleton, int width, int height, int x, int y,
                                  int first) {
  int previousX = x, previousY = y;
  int currentX = x + kNeighbours[first][0], currentY = y + kNeighbours[first][1];
  for (int step = 1; step < kTraceLength; ++step) {
    int nextX = -1, nextY = -1, options = 0;
    for (const auto& offset : kNeighbours) {
      const int nx = currentX + offset[0], ny = currentY + offset[1];
      if (nx < 0 || ny < 0 || nx >= width || ny >= height || !skeleton[ny * width + nx]) continue;
      if (std::abs(nx - previousX) <= 1 && std::abs(ny - previousY) <= 1) continue;
      if (std::abs(nx - x) <= 1 && std::abs(ny - y) <= 1) continue;
      ++options;
      nextX = nx;
      nextY = ny;
    }
    if (options != 1) break;
    previousX = currentX;
    previousY = currentY;
    currentX = nextX;
    currentY = nextY;
  }
  const double dx = currentX - x, dy = currentY - y, length = std::hypot(dx, dy);
  return {dx / length, dy / length};
}

double displayedAngle(const std::array<double, 2>& vector) {
  return normalizeDirection(std::atan2(-vector[1], vector[0]));
}

}  // namespace

SkeletonMinutiae findSkeletonMinutiae(int width, int height,
                                      const std::vector<std::uint8_t>& pixels) {
  const std::vector<double> grey(pixels.begin(), pixels.end());
  const std::vector<double> mean = boxMean(grey, width, height, kMeanRadius);
  std::vector<double> foreground(grey.size());
  for (std::size_t index = 0; index < grey.size(); ++index)
    foreground[index] = mean[index] < kForegroundMean ? 1.0 : 0.0;
  // A point is well inside when its whole neighbourhood is finger.
  const std::vector<double> inside = boxMean(foreground, width, height, kForegroundRadius);

  Bitmap skeleton(grey.size());
  for (std::size_t index = 0; index < grey.size(); ++index)
    skeleton[index] = foreground[index] > 0.0 && grey[index] < mean[index];
  thin(skeleton, width, height);

  std::vector<Minutia> found;
  for (int y = kForegroundRadius; y < height - kForegroundRadius; ++y) {
    for (int x = kForegroundRadius; x < width - kForegroundRadius; ++x) {
      if (!skeleton[y * width + x] || inside[y * width + x] < 1.0) continue;
      const auto p = neighbourhood(skeleton, width, height, x, y);
      int transitions = 0;
      for (int index = 0; index < 8; ++index) transitions += p[index] != p[(index + 1) % 8];
      const int crossingNumber = transitions / 2;
      if (crossingNumber != 1 && crossingNumber != 3) continue;
      // One branch leaves through each run of set neighbours.
      std::vector<std::array<double, 2>> branches;
      for (int index = 0; index < 8; ++index) {
        if (p[index] && !p[(index + 7) % 8])
          branches.push_back(traceBranch(skeleton, width, height, x, y, index));
      }
      Minutia minutia;
      minutia.x = x;
      minutia.y = y;
      if (crossingNumber == 1 && branches.size() == 1) {
        minutia.type = MinutiaType::Ending;
        minutia.direction = displayedAngle(branches[0]);
      } else if (crossingNumber == 3 && branches.size() == 3) {
        // The two branches closest in direction enclose the valley the fork points into.
        double bestDot = -2.0;
        std::array<double, 2> bisector{};
        for (int first = 0; first < 3; ++first) {
          const auto& a = branches[first];
          const auto& b = branches[(first + 1) % 3];
          const double dot = a[0] * b[0] + a[1] * b[1];
          if (dot > bestDot) {
            bestDot = dot;
            bisector = {a[0] + b[0], a[1] + b[1]};
          }
        }
        minutia.type = MinutiaType::Bifurcation;
        minutia.direction = displayedAngle(bisector);
      } else {
        continue;
      }
      found.push_back(minutia);
    }
  }
  // Tight clusters are skeleton noise (spurs, holes, breaks), not minutiae.
  SkeletonMinutiae result;
  result.searched.assign(grey.size(), 0);
  for (int y = kForegroundRadius; y < height - kForegroundRadius; ++y)
    for (int x = kForegroundRadius; x < width - kForegroundRadius; ++x)
      result.searched[y * width + x] = inside[y * width + x] >= 1.0;
  std::vector<Minutia>& kept = result.minutiae;
  for (const Minutia& candidate : found) {
    const bool clustered = std::any_of(found.begin(), found.end(), [&](const Minutia& other) {
      return &other != &candidate &&
             std::hypot(other.x - candidate.x, other.y - candidate.y) < kClusterDistance;
    });
    if (!clustered) kept.push_back(candidate);
  }
  return result;
}

}  // namespace synth
