// SPDX-License-Identifier: MIT
#include "fusion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>

#include "angles.h"
#include "elementary_functions.h"
#include "rounding.h"
#include "skin_stretch.h"

namespace qelo {
namespace {

// Minutiae of different impressions closer than this in place and direction are one.
constexpr double kClusterDistance = 12.0;
constexpr double kClusterAngle = 30.0 * kDegree;
// Extractors leave out minutiae near the edge of the finger area, so a place this close
// inside an outline does not count as one the impression shows.
constexpr double kOutlineMargin = 16.0;
// The same band is why an impression shows the finger a little beyond the hull of its
// minutiae: a place this far outside the hull still counts as one the impression shows.
constexpr double kShownBeyondHull = 16.0;
// Alignment compares every pair of impressions; beyond this many only the best take part.
constexpr std::size_t kMaximumFusedImpressions = 16;
// The largest coordinate a record can carry (14 bits).
constexpr int kLargestCoordinate = 16383;

PlanePoint pointOf(const Minutia& minutia) {
  return {static_cast<double>(minutia.x), static_cast<double>(minutia.y)};
}

// The area an impression shows, as a convex polygon in the anchor's frame.
struct CoveredArea {
  std::vector<PlanePoint> hull;
  double reach = 0.0;  // how far outside (negative: inside) the impression shows the finger
};

CoveredArea coveredArea(const Impression& impression, const RigidTransform& placement) {
  CoveredArea area;
  std::vector<PlanePoint> points;
  if (impression.outline.empty()) {
    for (const Minutia& m : impression.view.minutiae) points.push_back(placement.apply(pointOf(m)));
    area.reach = kShownBeyondHull;
  } else {
    for (const PlanePoint& p : impression.outline) points.push_back(placement.apply(p));
    area.reach = -kOutlineMargin;
  }
  area.hull = convexHull(std::move(points));
  return area;
}

struct PlacedMinutia {
  PlanePoint point;
  double angle;
  MinutiaType type;
  uint8_t quality;
  std::size_t impression;
};

struct Cluster {
  std::vector<PlacedMinutia> members;
  PlanePoint centre;
  double angle = 0.0;

  bool holds(std::size_t impression) const {
    return std::any_of(members.begin(), members.end(),
                       [&](const PlacedMinutia& m) { return m.impression == impression; });
  }

  void add(const PlacedMinutia& minutia) {
    members.push_back(minutia);
    double x = 0.0;
    double y = 0.0;
    double sine = 0.0;
    double cosine = 0.0;
    for (const PlacedMinutia& m : members) {
      x += m.point.x;
      y += m.point.y;
      const SineCosine direction = sineCosine(m.angle);
      sine += direction.sine;
      cosine += direction.cosine;
    }
    const double n = static_cast<double>(members.size());
    centre = {x / n, y / n};
    angle = arcTangent2(sine, cosine);
    if (angle < 0.0) angle += kTwoPi;
    if (angle >= kTwoPi) angle = 0.0;
  }
};

// A rigid placement leaves the skin's stretch between two impressions, so the other
// impressions' minutiae follow it onto the anchor's (skin_stretch.h) and the fused view
// keeps the anchor's geometry. With one round of it, on the shared sets this lowered our
// matcher's equal error rates of fused templates, summed over the seven sets, from 10.1
// to 9.1 %, while bozorth3's rose from 15.9 to 16.3 %.

// The minutiae of the impressions `taking` part, placed, those of other impressions than
// the anchor following the local stretch between them and the anchor.
std::vector<PlacedMinutia> placeMinutiae(const std::vector<Impression>& impressions,
                                         const FusionResult& result,
                                         const std::vector<bool>& taking) {
  const auto rigidlyPlaced = [&](std::size_t i) {
    std::vector<PlacedMinutia> out;
    const RigidTransform& placement = result.placements[i];
    for (const Minutia& m : impressions[i].view.minutiae) {
      out.push_back(
          {placement.apply(pointOf(m)), placement.applyToAngle(m.angle), m.type, m.quality, i});
    }
    return out;
  };
  std::vector<OrientedPoint> anchorPoints;
  for (const PlacedMinutia& m : rigidlyPlaced(result.anchor)) {
    anchorPoints.push_back({m.point, m.angle});
  }
  std::vector<PlacedMinutia> placed;
  for (std::size_t i = 0; i < impressions.size(); ++i) {
    if (!taking[i]) continue;
    std::vector<PlacedMinutia> own = rigidlyPlaced(i);
    if (i != result.anchor) {
      std::vector<OrientedPoint> points;
      for (const PlacedMinutia& m : own) points.push_back({m.point, m.angle});
      followStretch(points, anchorPoints);
      for (std::size_t k = 0; k < own.size(); ++k) own[k].point = points[k].point;
    }
    placed.insert(placed.end(), own.begin(), own.end());
  }
  // Stronger minutiae found the clusters, so a weak neighbour cannot pull a centre away.
  std::stable_sort(
      placed.begin(), placed.end(),
      [](const PlacedMinutia& a, const PlacedMinutia& b) { return a.quality > b.quality; });
  return placed;
}

std::vector<Cluster> clusterMinutiae(const std::vector<PlacedMinutia>& placed) {
  std::vector<Cluster> clusters;
  for (const PlacedMinutia& minutia : placed) {
    Cluster* nearest = nullptr;
    double nearestDistance = kClusterDistance;
    for (Cluster& cluster : clusters) {
      const double distance =
          hypotenuse(cluster.centre.x - minutia.point.x, cluster.centre.y - minutia.point.y);
      if (distance > nearestDistance || cluster.holds(minutia.impression)) continue;
      if (angleDistance(cluster.angle, minutia.angle) > kClusterAngle) continue;
      nearestDistance = distance;
      nearest = &cluster;
    }
    if (nearest == nullptr) {
      clusters.emplace_back();
      nearest = &clusters.back();
    }
    nearest->add(minutia);
  }
  return clusters;
}

// The impressions whose area holds the cluster's place, its own among them.
std::vector<std::size_t> impressionsShowing(const Cluster& cluster,
                                            const std::vector<CoveredArea>& areas,
                                            const FusionResult& result) {
  std::vector<std::size_t> showing;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!result.contributed[i]) continue;
    if (cluster.holds(i) || depthInside(areas[i].hull, cluster.centre) >= -areas[i].reach) {
      showing.push_back(i);
    }
  }
  return showing;
}

// Which clusters become minutiae of the fused view. Those of two or more impressions
// stay, and so do all of the anchor's. Another impression's minutia seen by it alone
// stays only where no other impression shows its place, so that the view grows by what
// that impression alone shows. Where others show the place too, such a minutia lies on
// the anchor only as well as the alignment and the skin's stretch allow, and it costs
// score wherever a probe has nothing to pair it with: bozorth3 scores a genuine probe
// lower for minutiae it cannot pair, even ones placed far off the print (an anchor that
// scored 123 fell to 95 with 34 such minutiae moved 1000 pixels away). Against keeping
// them while an overlap had room (fewer minutiae within 40 pixels than the richest
// impression there had), this lowered the equal error rates of fused templates summed
// over the seven shared sets (every run of three enrolled, rigid placements) from 17.3 to
// 15.9 % by bozorth3, with 9.9 against 10.1 % by our matcher. The anchor's unconfirmed
// minutiae stay where one other impression missed them, the anchor being the view the
// others are placed on, but not where two or more looked and none found them: such a
// minutia is most likely false, and amid true ones it costs score. bozorth3 pairs each
// probe edge (two minutiae up to 75 pixels apart) with every gallery edge of about its
// length and angles, far below its cap of 20,000 edge pairs on these templates (about
// 1,000 on a fused template of 114 minutiae), so such a minutia takes no budget from
// the others; what it costs is more likely the chance edge pairs it forms with true
// minutiae, which compete with the true pairs when the probe's are clustered.
// Over every run of three enrolled on the shared sets, dropping those lowered the fused
// templates' median size by up to a seventh, the genuine comparisons scoring
// no more than the strongest impostor from 196 to 163 by bozorth3, and the equal error
// rates, summed, from 10.60 to 10.55 % by bozorth3 and from 8.97 to 8.73 % by our
// matcher (it lost 0.11 and 0.13 on the two sets of 2004 by bozorth3).
std::vector<bool> keptClusters(const std::vector<Cluster>& clusters,
                               const std::vector<CoveredArea>& areas, const FusionResult& result) {
  std::vector<bool> kept(clusters.size(), false);
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    const Cluster& cluster = clusters[c];
    if (cluster.members.size() >= 2) {
      kept[c] = true;
    } else if (cluster.members.front().impression == result.anchor) {
      // The anchor itself is among those showing the place.
      kept[c] = impressionsShowing(cluster, areas, result).size() < 3;
    } else {
      kept[c] = impressionsShowing(cluster, areas, result).size() < 2;
    }
  }
  return kept;
}

Minutia mergedMinutia(const Cluster& cluster) {
  double weightByType[3] = {0.0, 0.0, 0.0};
  double qualitySum = 0.0;
  for (const PlacedMinutia& m : cluster.members) {
    weightByType[static_cast<int>(m.type) % 3] += 1.0 + m.quality;
    qualitySum += m.quality;
  }
  const int type =
      static_cast<int>(std::max_element(weightByType, weightByType + 3) - weightByType);
  const double support = static_cast<double>(cluster.members.size());
  // Each further impression that saw the minutia makes it more trustworthy.
  const double quality = std::min(100.0, qualitySum / support * (1.0 + 0.25 * (support - 1.0)));
  return {roundToInt(cluster.centre.x), roundToInt(cluster.centre.y), cluster.angle,
          static_cast<MinutiaType>(type), static_cast<uint8_t>(roundToInt(quality))};
}

// Places the impressions that only a field-confirmed link aligns and adds their minutiae
// where no surely placed impression shows the finger. Their minutiae are placed less
// precisely, often across distortion, and where they join the others' they crowd the
// overlap with near duplicates; beyond it they only widen the view.
void addLooselyPlaced(const std::vector<Impression>& impressions, const PairwiseMatches& matches,
                      const std::vector<CoveredArea>& areas, FusionResult& result) {
  const std::vector<bool> sure = result.contributed;
  alignOnAnchor(matches, Link::ConfirmedByField, result.anchor, result.contributed,
                result.placements);
  std::vector<bool> loose(sure.size());
  for (std::size_t i = 0; i < sure.size(); ++i) loose[i] = result.contributed[i] && !sure[i];
  if (std::none_of(loose.begin(), loose.end(), [](bool value) { return value; })) return;
  const auto shownSurely = [&](PlanePoint place) {
    for (std::size_t i = 0; i < sure.size(); ++i) {
      if (sure[i] && depthInside(areas[i].hull, place) >= -areas[i].reach) return true;
    }
    return false;
  };
  for (const Cluster& cluster : clusterMinutiae(placeMinutiae(impressions, result, loose))) {
    if (!shownSurely(cluster.centre)) result.view.minutiae.push_back(mergedMinutia(cluster));
  }
}

// Moves the view and the placements so that the frame starts at 0, 0 and grows to
// hold the anchor's image and every minutia.
void fitFrame(FusionResult& result, int anchorWidth, int anchorHeight) {
  FingerView& view = result.view;
  int left = 0;
  int top = 0;
  int right = std::max(anchorWidth, 1) - 1;
  int bottom = std::max(anchorHeight, 1) - 1;
  for (const Minutia& m : view.minutiae) {
    left = std::min(left, m.x);
    top = std::min(top, m.y);
    right = std::max(right, m.x);
    bottom = std::max(bottom, m.y);
  }
  for (Minutia& m : view.minutiae) {
    m.x -= left;
    m.y -= top;
  }
  // Only a chain of extreme placements could reach past what a record holds.
  view.minutiae.erase(std::remove_if(view.minutiae.begin(), view.minutiae.end(),
                                     [](const Minutia& m) {
                                       return m.x > kLargestCoordinate || m.y > kLargestCoordinate;
                                     }),
                      view.minutiae.end());
  view.width = std::min(right - left + 1, kLargestCoordinate + 1);
  view.height = std::min(bottom - top + 1, kLargestCoordinate + 1);
  for (RigidTransform& placement : result.placements) {
    placement.dx -= left;
    placement.dy -= top;
  }
}

// Only the impressions of best quality take part when there are too many to compare pairwise.
FusionResult fuseBest(const std::vector<Impression>& impressions, uint8_t fingerPosition) {
  std::vector<std::size_t> order(impressions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::make_tuple(impressions[a].view.quality, impressions[a].view.minutiae.size()) >
           std::make_tuple(impressions[b].view.quality, impressions[b].view.minutiae.size());
  });
  order.resize(kMaximumFusedImpressions);
  std::sort(order.begin(), order.end());
  std::vector<Impression> best;
  for (const std::size_t i : order) best.push_back(impressions[i]);
  const FusionResult fused = fuseImpressions(best, fingerPosition);
  FusionResult result;
  result.view = fused.view;
  result.anchor = order[fused.anchor];
  result.contributed.assign(impressions.size(), false);
  result.placements.assign(impressions.size(), RigidTransform{});
  for (std::size_t k = 0; k < order.size(); ++k) {
    result.contributed[order[k]] = fused.contributed[k];
    result.placements[order[k]] = fused.placements[k];
  }
  return result;
}

}  // namespace

FusionResult fuseImpressions(const std::vector<Impression>& impressions, uint8_t fingerPosition) {
  if (impressions.size() > kMaximumFusedImpressions) return fuseBest(impressions, fingerPosition);
  FusionResult result;
  result.view = FingerView{0, 0, fingerPosition, 0, 0, {}};
  if (impressions.empty()) return result;
  result.contributed.assign(impressions.size(), false);
  result.placements.assign(impressions.size(), RigidTransform{});
  const PairwiseMatches matches(impressions);
  result.anchor = chooseAnchor(impressions, matches);
  alignOnAnchor(matches, Link::Sure, result.anchor, result.contributed, result.placements);

  std::vector<CoveredArea> areas(impressions.size());
  for (std::size_t i = 0; i < impressions.size(); ++i) {
    if (result.contributed[i]) areas[i] = coveredArea(impressions[i], result.placements[i]);
  }
  const std::vector<PlacedMinutia> placed = placeMinutiae(impressions, result, result.contributed);
  const std::vector<Cluster> clusters = clusterMinutiae(placed);
  const std::vector<bool> kept = keptClusters(clusters, areas, result);
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    if (kept[c]) result.view.minutiae.push_back(mergedMinutia(clusters[c]));
  }
  addLooselyPlaced(impressions, matches, areas, result);
  std::stable_sort(result.view.minutiae.begin(), result.view.minutiae.end(),
                   [](const Minutia& a, const Minutia& b) { return a.quality > b.quality; });
  result.view.quality = impressions[result.anchor].view.quality;
  const FingerView& anchor = impressions[result.anchor].view;
  fitFrame(result, anchor.width, anchor.height);
  return result;
}

}  // namespace qelo
