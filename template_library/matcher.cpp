// SPDX-License-Identifier: MIT
#include "matcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>

#include "angles.h"
#include "elementary_functions.h"

namespace qelo {
namespace {


// Local structures: each minutia with its nearest neighbours.
constexpr std::size_t kNeighbourCount = 6;
constexpr double kNeighbourDistanceTolerance = 10.0;
constexpr double kNeighbourBearingTolerance = 20.0 * kDegree;
constexpr double kNeighbourDirectionTolerance = 25.0 * kDegree;
// Local pairings tried as anchors of a global alignment.
constexpr std::size_t kCandidateCount = 40;
// Two minutiae agree under an alignment when they are this close in place and direction.
constexpr double kPairDistanceTolerance = 10.0;
constexpr double kPairAngleTolerance = 20.0 * kDegree;
constexpr int kRefinementRounds = 2;
// A pair whose neighbourhoods differ entirely counts this much of a pair.
constexpr double kPairBaseWeight = 0.5;

double wrapAngle(double angle) {
  double wrapped = floatingRemainder(angle, kTwoPi);
  if (wrapped < 0.0) wrapped += kTwoPi;
  // fmod of a tiny negative value can round up to exactly 2π.
  return wrapped >= kTwoPi ? 0.0 : wrapped;
}

// Directions normally arrive in [0, 2π); only others need the slow fold.
inline double directionGap(double first, double second) {
  double difference = std::abs(first - second);
  if (difference >= kTwoPi) difference = wrapAngle(difference);
  return difference > kPi ? kTwoPi - difference : difference;
}

// Positive when `b` lies to the left of the way from `origin` to `a` in x-right, y-up terms.
double cross(PlanePoint origin, PlanePoint a, PlanePoint b) {
  return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// Direction of the vector (dx, dy) in image coordinates, counter-clockwise as displayed.
double bearingOf(double dx, double dy) { return arcTangent2(-dy, dx); }

struct Neighbour {
  double distance = 0.0;
  double bearing = 0.0;    // direction to the neighbour, relative to the minutia's own
  double direction = 0.0;  // neighbour's direction relative to the minutia's own
};

struct LocalStructure {
  std::array<Neighbour, kNeighbourCount> neighbours{};
  std::size_t count = 0;
};

std::vector<LocalStructure> buildStructures(const FingerView& view) {
  const std::vector<Minutia>& minutiae = view.minutiae;
  std::vector<LocalStructure> structures(minutiae.size());
  std::vector<std::pair<double, std::size_t>> byDistance;
  byDistance.reserve(minutiae.size());
  for (std::size_t i = 0; i < minutiae.size(); ++i) {
    byDistance.clear();
    for (std::size_t j = 0; j < minutiae.size(); ++j) {
      if (j == i) continue;
      const double dx = minutiae[j].x - minutiae[i].x;
      const double dy = minutiae[j].y - minutiae[i].y;
      byDistance.emplace_back(std::sqrt(dx * dx + dy * dy), j);
    }
    const std::size_t count = std::min(kNeighbourCount, byDistance.size());
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(count),
                      byDistance.end());
    LocalStructure& structure = structures[i];
    structure.count = count;
    for (std::size_t n = 0; n < count; ++n) {
      const Minutia& other = minutiae[byDistance[n].second];
      const double bearing = bearingOf(other.x - minutiae[i].x, other.y - minutiae[i].y);
      structure.neighbours[n] = {byDistance[n].first, wrapAngle(bearing - minutiae[i].angle),
                                 wrapAngle(other.angle - minutiae[i].angle)};
    }
  }
  return structures;
}

// Similarity of two local structures in [0, 1]: the share of neighbours that find a
// partner of like distance, bearing and direction, weighted by how closely they agree.
double structureSimilarity(const LocalStructure& first, const LocalStructure& second) {
  const std::size_t larger = std::max(first.count, second.count);
  if (larger == 0) return 0.0;
  std::array<bool, kNeighbourCount> taken{};
  double sum = 0.0;
  for (std::size_t i = 0; i < first.count; ++i) {
    const Neighbour& a = first.neighbours[i];
    double bestCost = 3.0;
    std::size_t best = kNeighbourCount;
    for (std::size_t j = 0; j < second.count; ++j) {
      if (taken[j]) continue;
      const Neighbour& b = second.neighbours[j];
      // Neighbours come nearest first, so none further on can be close enough.
      if (b.distance >= a.distance + kNeighbourDistanceTolerance) break;
      const double distanceGap = std::abs(a.distance - b.distance);
      if (distanceGap >= kNeighbourDistanceTolerance) continue;
      const double bearingGap = directionGap(a.bearing, b.bearing);
      if (bearingGap >= kNeighbourBearingTolerance) continue;
      const double directionGapValue = directionGap(a.direction, b.direction);
      if (directionGapValue >= kNeighbourDirectionTolerance) continue;
      const double cost = distanceGap * (1.0 / kNeighbourDistanceTolerance) +
                          bearingGap * (1.0 / kNeighbourBearingTolerance) +
                          directionGapValue * (1.0 / kNeighbourDirectionTolerance);
      if (cost < bestCost) {
        bestCost = cost;
        best = j;
      }
    }
    if (best == kNeighbourCount) continue;
    taken[best] = true;
    sum += 1.0 - bestCost / 3.0;
  }
  return sum / static_cast<double>(larger);
}

struct Candidate {
  double similarity;
  int first;
  int second;
};

// Every local similarity, and the most similar pairings as anchors of a global alignment.
struct LocalPairings {
  std::size_t secondCount = 0;
  std::vector<double> similarity;  // first index major
  std::vector<Candidate> candidates;

  double between(const MinutiaPair& pair) const {
    return similarity[static_cast<std::size_t>(pair.first) * secondCount +
                      static_cast<std::size_t>(pair.second)];
  }
};

LocalPairings compareStructures(const FingerView& first, const FingerView& second) {
  const std::vector<LocalStructure> firstStructures = buildStructures(first);
  const std::vector<LocalStructure> secondStructures = buildStructures(second);
  LocalPairings local;
  local.secondCount = secondStructures.size();
  local.similarity.assign(firstStructures.size() * secondStructures.size(), 0.0);
  std::vector<Candidate>& candidates = local.candidates;
  for (std::size_t i = 0; i < firstStructures.size(); ++i) {
    for (std::size_t j = 0; j < secondStructures.size(); ++j) {
      const double similarity = structureSimilarity(firstStructures[i], secondStructures[j]);
      local.similarity[i * local.secondCount + j] = similarity;
      if (similarity > 0.0) {
        candidates.push_back({similarity, static_cast<int>(i), static_cast<int>(j)});
      }
    }
  }
  const std::size_t kept = std::min(kCandidateCount, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                    candidates.end(), [](const Candidate& a, const Candidate& b) {
                      return std::tie(b.similarity, a.first, a.second) <
                             std::tie(a.similarity, b.first, b.second);
                    });
  candidates.resize(kept);
  return local;
}

RigidTransform transformBetween(const Minutia& from, const Minutia& to) {
  RigidTransform transform;
  transform.rotation = wrapAngle(to.angle - from.angle);
  const PlanePoint turned = transform.apply({static_cast<double>(from.x), static_cast<double>(from.y)});
  transform.dx = to.x - turned.x;
  transform.dy = to.y - turned.y;
  return transform;
}

struct Pairing {
  std::vector<MinutiaPair> pairs;
  double totalDistance = 0.0;

  bool betterThan(const Pairing& other) const {
    if (pairs.size() != other.pairs.size()) return pairs.size() > other.pairs.size();
    return totalDistance < other.totalDistance;
  }
};

// Pairs the minutiae that agree under `transform`, one to one, closest first.
Pairing pairUnder(const RigidTransform& transform, const FingerView& first,
                  const FingerView& second) {
  struct Close {
    double distance;
    int first;
    int second;
  };
  std::vector<Close> close;
  const auto [sine, cosine] = sineCosine(transform.rotation);
  for (std::size_t j = 0; j < second.minutiae.size(); ++j) {
    const Minutia& b = second.minutiae[j];
    // The rotation of RigidTransform::apply, with its sine and cosine taken once.
    const PlanePoint moved{cosine * b.x + sine * b.y + transform.dx,
                           -sine * b.x + cosine * b.y + transform.dy};
    const double movedAngle = transform.applyToAngle(b.angle);
    for (std::size_t i = 0; i < first.minutiae.size(); ++i) {
      const Minutia& a = first.minutiae[i];
      const double dx = a.x - moved.x;
      const double dy = a.y - moved.y;
      const double squared = dx * dx + dy * dy;
      if (squared > kPairDistanceTolerance * kPairDistanceTolerance) continue;
      if (directionGap(a.angle, movedAngle) > kPairAngleTolerance) continue;
      close.push_back({std::sqrt(squared), static_cast<int>(i), static_cast<int>(j)});
    }
  }
  std::sort(close.begin(), close.end(), [](const Close& a, const Close& b) {
    return std::tie(a.distance, a.first, a.second) < std::tie(b.distance, b.first, b.second);
  });
  std::vector<bool> firstTaken(first.minutiae.size(), false);
  std::vector<bool> secondTaken(second.minutiae.size(), false);
  Pairing pairing;
  for (const Close& c : close) {
    if (firstTaken[static_cast<std::size_t>(c.first)] ||
        secondTaken[static_cast<std::size_t>(c.second)]) {
      continue;
    }
    firstTaken[static_cast<std::size_t>(c.first)] = true;
    secondTaken[static_cast<std::size_t>(c.second)] = true;
    pairing.pairs.push_back({c.first, c.second});
    pairing.totalDistance += c.distance;
  }
  return pairing;
}

RigidTransform fitToPairs(const std::vector<MinutiaPair>& pairs, const FingerView& first,
                          const FingerView& second) {
  std::vector<PlanePoint> from;
  std::vector<PlanePoint> to;
  for (const MinutiaPair& pair : pairs) {
    const Minutia& a = first.minutiae[static_cast<std::size_t>(pair.first)];
    const Minutia& b = second.minutiae[static_cast<std::size_t>(pair.second)];
    from.push_back({static_cast<double>(b.x), static_cast<double>(b.y)});
    to.push_back({static_cast<double>(a.x), static_cast<double>(a.y)});
  }
  return fitRigidTransform(from, to);
}

// Minutiae of `larger` that lie inside the hull of `smaller`'s minutiae, `smaller` carried
// by `placement` into `larger`'s frame; all of them when that hull spans no area.
double countInsideOther(const FingerView& larger, const FingerView& smaller,
                        const RigidTransform& placement) {
  std::vector<PlanePoint> placed;
  placed.reserve(smaller.minutiae.size());
  for (const Minutia& m : smaller.minutiae) {
    placed.push_back(placement.apply({static_cast<double>(m.x), static_cast<double>(m.y)}));
  }
  const std::vector<PlanePoint> hull = convexHull(std::move(placed));
  if (hull.empty()) return static_cast<double>(larger.minutiae.size());
  double inside = 0.0;
  for (const Minutia& m : larger.minutiae) {
    const PlanePoint point{static_cast<double>(m.x), static_cast<double>(m.y)};
    if (depthInside(hull, point) >= 0.0) inside += 1.0;
  }
  return inside;
}

// Paired minutiae squared over the product of the minutiae counts, each pair weighted by
// how alike the neighbourhoods of its two minutiae are: pairs that chance brings together
// under a wrong alignment seldom share their surroundings. The larger view (a template
// fused from several impressions, say) counts its minutiae halfway, geometrically, between
// all of them and those inside the smaller view's hull: the smaller one cannot have seen
// the rest. (Counting only the minutiae inside, for both views, scored worse on real
// prints: it lifts chance alignments at the edge as much as true partial ones.)
double pairingScore(const std::vector<MinutiaPair>& pairs, const LocalPairings& local,
                    const FingerView& first, const FingerView& second,
                    const RigidTransform& secondOntoFirst) {
  double weight = 0.0;
  for (const MinutiaPair& pair : pairs) {
    weight += kPairBaseWeight + (1.0 - kPairBaseWeight) * local.between(pair);
  }
  double firstCount = static_cast<double>(first.minutiae.size());
  double secondCount = static_cast<double>(second.minutiae.size());
  const double paired = static_cast<double>(pairs.size());
  if (firstCount > secondCount) {
    firstCount = std::sqrt(firstCount *
                           std::max(paired, countInsideOther(first, second, secondOntoFirst)));
  } else if (secondCount > firstCount) {
    secondCount = std::sqrt(
        secondCount * std::max(paired, countInsideOther(second, first, secondOntoFirst.inverse())));
  }
  return std::min(1.0, weight * weight / (firstCount * secondCount));
}

}  // namespace

std::vector<PlanePoint> convexHull(std::vector<PlanePoint> points) {
  std::sort(points.begin(), points.end(), [](const PlanePoint& a, const PlanePoint& b) {
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
  });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const PlanePoint& a, const PlanePoint& b) {
                             return a.x == b.x && a.y == b.y;
                           }),
               points.end());
  if (points.size() < 3) return {};
  // Monotone chain: lower hull left to right, then upper hull back.
  std::vector<PlanePoint> hull(2 * points.size());
  std::size_t size = 0;
  for (const PlanePoint& p : points) {
    while (size >= 2 && cross(hull[size - 2], hull[size - 1], p) <= 0.0) --size;
    hull[size++] = p;
  }
  const std::size_t lowerSize = size + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (size >= lowerSize && cross(hull[size - 2], hull[size - 1], points[i]) <= 0.0) --size;
    hull[size++] = points[i];
  }
  hull.resize(size - 1);
  if (hull.size() < 3) return {};
  return hull;
}

double depthInside(const std::vector<PlanePoint>& hull, PlanePoint point) {
  if (hull.empty()) return -std::numeric_limits<double>::infinity();
  double depth = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const PlanePoint& a = hull[i];
    const PlanePoint& b = hull[(i + 1) % hull.size()];
    const double length = hypotenuse(b.x - a.x, b.y - a.y);
    depth = std::min(depth, cross(a, b, point) / length);
  }
  return depth;
}

PlanePoint RigidTransform::apply(PlanePoint point) const {
  // Counter-clockwise on screen is clockwise in the y-down frame of the pixels.
  const auto [s, c] = sineCosine(rotation);
  return {c * point.x + s * point.y + dx, -s * point.x + c * point.y + dy};
}

double RigidTransform::applyToAngle(double angle) const { return wrapAngle(angle + rotation); }

RigidTransform RigidTransform::after(const RigidTransform& first) const {
  RigidTransform combined;
  combined.rotation = wrapAngle(rotation + first.rotation);
  const PlanePoint shift = apply({first.dx, first.dy});
  combined.dx = shift.x;
  combined.dy = shift.y;
  return combined;
}

RigidTransform RigidTransform::inverse() const {
  RigidTransform undo;
  undo.rotation = wrapAngle(-rotation);
  const PlanePoint shift = undo.apply({dx, dy});
  undo.dx = -shift.x;
  undo.dy = -shift.y;
  return undo;
}

double angleDistance(double first, double second) { return directionGap(first, second); }

RigidTransform fitRigidTransform(const std::vector<PlanePoint>& from,
                                 const std::vector<PlanePoint>& to) {
  RigidTransform transform;
  const std::size_t count = std::min(from.size(), to.size());
  if (count == 0) return transform;
  PlanePoint fromMean;
  PlanePoint toMean;
  for (std::size_t i = 0; i < count; ++i) {
    fromMean.x += from[i].x;
    fromMean.y += from[i].y;
    toMean.x += to[i].x;
    toMean.y += to[i].y;
  }
  const double n = static_cast<double>(count);
  fromMean = {fromMean.x / n, fromMean.y / n};
  toMean = {toMean.x / n, toMean.y / n};
  double dot = 0.0;
  double cross = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double px = from[i].x - fromMean.x;
    const double py = from[i].y - fromMean.y;
    const double qx = to[i].x - toMean.x;
    const double qy = to[i].y - toMean.y;
    dot += px * qx + py * qy;
    cross += px * qy - py * qx;
  }
  // The optimal turn in the y-down frame is atan2(cross, dot); on screen it is the opposite.
  transform.rotation = count < 2 ? 0.0 : wrapAngle(-arcTangent2(cross, dot));
  const PlanePoint turned = transform.apply(fromMean);
  transform.dx = toMean.x - turned.x;
  transform.dy = toMean.y - turned.y;
  return transform;
}

MatchResult matchViews(const FingerView& first, const FingerView& second) {
  MatchResult result;
  if (first.minutiae.empty() || second.minutiae.empty()) return result;

  Pairing best;
  RigidTransform bestTransform;
  const LocalPairings local = compareStructures(first, second);
  for (const Candidate& candidate : local.candidates) {
    const RigidTransform transform =
        transformBetween(second.minutiae[static_cast<std::size_t>(candidate.second)],
                         first.minutiae[static_cast<std::size_t>(candidate.first)]);
    Pairing pairing = pairUnder(transform, first, second);
    if (pairing.betterThan(best)) {
      best = std::move(pairing);
      bestTransform = transform;
    }
  }
  if (best.pairs.empty()) return result;

  // A single anchor pair carries its own placement error into the whole alignment;
  // a least-squares fit over all agreeing pairs spreads it out.
  for (int round = 0; round < kRefinementRounds && best.pairs.size() >= 2; ++round) {
    const RigidTransform refined = fitToPairs(best.pairs, first, second);
    Pairing pairing = pairUnder(refined, first, second);
    if (pairing.pairs.size() < best.pairs.size()) break;
    best = std::move(pairing);
    bestTransform = refined;
  }

  result.score = pairingScore(best.pairs, local, first, second, bestTransform);
  result.transform = bestTransform;
  result.pairs = std::move(best.pairs);
  return result;
}

double matchScore(const FingerView& first, const FingerView& second) {
  return matchViews(first, second).score;
}

}  // namespace qelo
