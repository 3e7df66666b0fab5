// SPDX-License-Identifier: MIT
#pragma once
/// Walking along the one-pixel lines of a thinned ridge map, as the minutia
/// detector does to find a minutia's direction and to tell spurs, islands and
/// bridges from true ridges.

#include <array>
#include <cstddef>
#include <vector>

#include "image_planes.h"

namespace qelo {

/// Why a trace stopped.
enum class TraceStop { Length, Ending, Junction };

/// Where a trace stopped, after how many pixels, and why.
struct Trace {
  std::ptrdiff_t end = 0;
  int length = 0;
  TraceStop stop = TraceStop::Length;
};

/// Follows the lines of a skeleton given as a padded `BinaryImage`; pixels are
/// named by their index into its values.
class SkeletonTracer {
 public:
  /// The tracer reads `skeleton`, which must outlive it, as it stands at each call.
  explicit SkeletonTracer(const BinaryImage& skeleton);

  /// Follows the line from `first` on, never returning to pixels in `visited`
  /// (which gains those it passes), until a junction, the line's end or `limit`
  /// pixels.
  Trace follow(std::ptrdiff_t first, std::vector<std::ptrdiff_t>& visited, int limit) const;

  /// One neighbour of `index` for each run of set neighbours round it (a
  /// 4-neighbour where the run has one): where each line leaving it starts.
  std::vector<std::ptrdiff_t> branchStarts(std::ptrdiff_t index) const;

  /// The set neighbours of `index`.
  std::vector<std::ptrdiff_t> neighbours(std::ptrdiff_t index) const;

  /// The image column of pixel `index`.
  int xOf(std::ptrdiff_t index) const { return static_cast<int>(index % skeleton_.stride) - 1; }
  /// The image row of pixel `index`.
  int yOf(std::ptrdiff_t index) const { return static_cast<int>(index / skeleton_.stride) - 1; }

 private:
  const BinaryImage& skeleton_;
  std::array<std::ptrdiff_t, 8> offsets_;
};

}  // namespace qelo
