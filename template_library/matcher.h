// SPDX-License-Identifier: MIT
#pragma once
/// Minutiae matching: how well two finger views agree, and how one lies on the
/// other. Rotation and translation invariant; deterministic.

#include <vector>

#include "minutia.h"

namespace qelo {

/// A point of the image plane in pixels (x right, y down).
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

/// A rigid motion of the image plane: a rotation by `rotation` radians,
/// counter-clockwise as the image is displayed, about the origin, then a shift
/// by (`dx`, `dy`) pixels.
struct RigidTransform {
  double rotation = 0.0;
  double dx = 0.0;
  double dy = 0.0;

  /// Returns where `point` goes.
  PlanePoint apply(PlanePoint point) const;
  /// Returns where a minutia direction `angle` (radians, the minutia convention)
  /// goes, in [0, 2π).
  double applyToAngle(double angle) const;
  /// Returns the transform applying `first`, then this one.
  RigidTransform after(const RigidTransform& first) const;
  /// Returns the transform undoing this one.
  RigidTransform inverse() const;
};

/// One minutia of the first view paired with one of the second, by index.
struct MinutiaPair {
  int first = 0;
  int second = 0;
};

/// What `matchViews` found: a similarity score in [0, 1], the transform that
/// carries the second view onto the first, and the minutiae it pairs one to one
/// (empty when no alignment was found).
struct MatchResult {
  double score = 0.0;
  RigidTransform transform;
  std::vector<MinutiaPair> pairs;
};

/// Compares two views and returns the best alignment of `second` onto `first`
/// with its one-to-one minutia pairing. Views without minutiae score 0.
MatchResult matchViews(const FingerView& first, const FingerView& second);

/// Returns the similarity of two views in [0, 1]: 0 for unrelated fingers,
/// larger the more minutiae agree under the best alignment. Symmetric up to
/// rounding.
double matchScore(const FingerView& first, const FingerView& second);

/// Returns the rigid transform carrying `from[i]` closest to `to[i]` in the
/// least-squares sense. Needs at least one pair of points (identity otherwise);
/// both lists have the same length.
RigidTransform fitRigidTransform(const std::vector<PlanePoint>& from,
                                 const std::vector<PlanePoint>& to);

/// Returns the convex hull of `points`, corners in order (the inside lies left of each
/// edge in x-right, y-up terms); empty when the points span no area.
std::vector<PlanePoint> convexHull(std::vector<PlanePoint> points);

/// Returns how far `point` lies inside the convex polygon `hull` (a `convexHull` result):
/// its distance to the nearest edge, negative outside, minus infinity for an empty hull.
double depthInside(const std::vector<PlanePoint>& hull, PlanePoint point);

/// Returns the difference of two directions folded into [0, π].
double angleDistance(double first, double second);

}  // namespace qelo
