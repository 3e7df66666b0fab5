// SPDX-License-Identifier: MIT
#include "skin_stretch.h"

#include <cstddef>

#include "angles.h"
#include "elementary_functions.h"

namespace qelo {
namespace {

// Corresponding minutiae of distorted placements lie up to 15 to 20 pixels apart.
constexpr double kCorrespondenceDistance = 20.0;
constexpr double kCorrespondenceAngle = 30.0 * kDegree;
constexpr double kStretchReach = 50.0;  // the Gaussian's standard deviation, pixels
constexpr double kStretchPrior = 0.5;   // weight of "no move", in correspondences at the spot

// The stretch is followed a second time from the correspondences found after the first
// move: where the skin was pushed further than the correspondence distance, the first
// move brings those minutiae within reach. Summed over every run of three enrolled on
// the seven shared sets this lowered the fused templates' equal error rates from 9.97 to
// 8.70 % by bozorth3 and from 9.30 to 7.81 % by our matcher, and on 49 transformed copies
// of the sets (noise, gamma, scale, padding, blur) from 98.8 to 97.5 % by bozorth3, while
// ours went from 72.2 to 74.0 %; three rounds gave 9.75 / 8.85 on the shared sets, four
// 9.99 / 7.88, one round with a reach of 35 pixels 9.55 / 8.30, no stretch 10.87 / 8.91.
constexpr int kStretchRounds = 2;

struct Gap {
  PlanePoint at;  // the minutia of the moved impression
  double dx;
  double dy;
};

// The gaps between `moved`'s minutiae and the `fixed` ones they correspond to.
std::vector<Gap> correspondenceGaps(const std::vector<OrientedPoint>& moved,
                                    const std::vector<OrientedPoint>& fixed) {
  const auto nearest = [](const OrientedPoint& m, const std::vector<OrientedPoint>& among) {
    std::size_t best = among.size();
    double bestDistance = kCorrespondenceDistance;
    for (std::size_t k = 0; k < among.size(); ++k) {
      const double distance =
          hypotenuse(among[k].point.x - m.point.x, among[k].point.y - m.point.y);
      if (distance > bestDistance ||
          angleDistance(among[k].angle, m.angle) > kCorrespondenceAngle) {
        continue;
      }
      bestDistance = distance;
      best = k;
    }
    return best;
  };
  std::vector<Gap> gaps;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const std::size_t a = nearest(moved[i], fixed);
    if (a == fixed.size() || nearest(fixed[a], moved) != i) continue;
    gaps.push_back(
        {moved[i].point, fixed[a].point.x - moved[i].point.x, fixed[a].point.y - moved[i].point.y});
  }
  return gaps;
}

// Moves each of `moved` by the mean of the `gaps`, weighted by a Gaussian of the distance
// and pulled towards no move where few lie near.
void moveByGaps(std::vector<OrientedPoint>& moved, const std::vector<Gap>& gaps) {
  const double scale = 1.0 / (2.0 * kStretchReach * kStretchReach);
  std::vector<PlanePoint> shifted(moved.size());
  for (std::size_t i = 0; i < moved.size(); ++i) {
    double weights = kStretchPrior;
    double dx = 0.0;
    double dy = 0.0;
    for (const Gap& gap : gaps) {
      const double ex = gap.at.x - moved[i].point.x;
      const double ey = gap.at.y - moved[i].point.y;
      const double weight = exponential(-(ex * ex + ey * ey) * scale);
      weights += weight;
      dx += weight * gap.dx;
      dy += weight * gap.dy;
    }
    shifted[i] = {moved[i].point.x + dx / weights, moved[i].point.y + dy / weights};
  }
  for (std::size_t i = 0; i < moved.size(); ++i) moved[i].point = shifted[i];
}

}  // namespace

void followStretch(std::vector<OrientedPoint>& moved, const std::vector<OrientedPoint>& fixed) {
  for (int round = 0; round < kStretchRounds; ++round)
    moveByGaps(moved, correspondenceGaps(moved, fixed));
}

}  // namespace qelo
