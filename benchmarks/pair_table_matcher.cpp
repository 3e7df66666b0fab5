// SPDX-License-Identifier: MIT
#include "pair_table_matcher.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "angles.h"
#include "iso_record.h"

namespace benchmark_support {
namespace {

using qelo::kTwoPi;
constexpr double kTurn = 65536.0;  // TurnAngle units

constexpr int turnUnits(double degrees) { return static_cast<int>(degrees * kTurn / 360.0 + 0.5); }
constexpr TurnAngle kHalfTurn = 32768;

constexpr std::size_t kMaximumMinutiae = 150;
constexpr double kMaximumDistance = 125.0;  // pixels at 500 dpi
// Two pair lengths agree when they differ by at most this fraction of their mean.
constexpr double kDistanceTolerance = 0.10;
constexpr int kAngleTolerance = turnUnits(11.0);
// Entries of one cluster, and clusters of one combination, turn the probe by this much
// at most apart from their first entry or cluster: as much as a direction may differ
// between compatible entries.
constexpr int kRotationTolerance = kAngleTolerance;
// Clusters combine when the first one's motion carries the other's probe minutiae onto
// its gallery minutiae this closely on average.
constexpr double kTranslationTolerance = 20.0;
// Fewer linked entries than this are chance agreement: three minutiae in agreement give
// three entries.
constexpr std::size_t kMinimumClusterEntries = 3;
// Only the largest clusters start a combination; smaller ones may still join one.
constexpr std::size_t kMaximumStartingClusters = 40;

constexpr std::uint16_t kUnmapped = 0xFFFF;

TurnAngle toTurnAngle(double radians) {
  const double turns = radians / kTwoPi;
  const double units = std::round((turns - std::floor(turns)) * kTurn);
  return static_cast<TurnAngle>(static_cast<std::uint32_t>(units) & 0xFFFFU);
}

double toRadians(TurnAngle angle) { return static_cast<double>(angle) * kTwoPi / kTurn; }

// How far apart two directions are, either way round: 0 to half a turn.
int angleGap(TurnAngle first, TurnAngle second) {
  return std::abs(static_cast<int>(static_cast<std::int16_t>(first - second)));
}

// A probe entry and a gallery entry that agree: probe minutia `probe[k]` corresponds to
// gallery minutia `gallery[k]`, and the gallery is the probe turned by `rotation`.
struct Link {
  std::uint16_t probe[2];
  std::uint16_t gallery[2];
  TurnAngle rotation;
};

struct Correspondence {
  std::uint16_t probe;
  std::uint16_t gallery;
};

struct Cluster {
  std::size_t entries = 0;
  TurnAngle rotation = 0;
  std::vector<Correspondence> correspondences;
};

std::vector<Link> findLinks(const PairTable& probe, const PairTable& gallery) {
  std::vector<Link> links;
  const double lowFactor = (1.0 - kDistanceTolerance / 2.0) / (1.0 + kDistanceTolerance / 2.0);
  const double highFactor = (1.0 + kDistanceTolerance / 2.0) / (1.0 - kDistanceTolerance / 2.0);
  const std::vector<PairTableEntry>& table = gallery.entries;
  std::size_t windowStart = 0;
  for (const PairTableEntry& p : probe.entries) {
    // Probe entries come shortest first, so the window's start only moves forwards.
    const double low = p.distance * lowFactor;
    const double high = p.distance * highFactor;
    while (windowStart < table.size() && table[windowStart].distance < low) ++windowStart;
    // A gallery pair read from its second minutia has its line turned by half a turn, and
    // so each direction measured from it: compare the probe's turned by half a turn.
    const auto firstTurned = static_cast<TurnAngle>(p.firstAngle + kHalfTurn);
    const auto secondTurned = static_cast<TurnAngle>(p.secondAngle + kHalfTurn);
    for (std::size_t k = windowStart; k < table.size() && table[k].distance <= high; ++k) {
      const PairTableEntry& g = table[k];
      if (angleGap(p.firstAngle, g.firstAngle) <= kAngleTolerance &&
          angleGap(p.secondAngle, g.secondAngle) <= kAngleTolerance) {
        links.push_back({{p.first, p.second},
                         {g.first, g.second},
                         static_cast<TurnAngle>(g.lineAngle - p.lineAngle)});
      }
      if (angleGap(firstTurned, g.secondAngle) <= kAngleTolerance &&
          angleGap(secondTurned, g.firstAngle) <= kAngleTolerance) {
        links.push_back({{p.first, p.second},
                         {g.second, g.first},
                         static_cast<TurnAngle>(g.lineAngle + kHalfTurn - p.lineAngle)});
      }
    }
  }
  return links;
}

// For each probe-gallery correspondence, the links holding it, in link order.
struct LinkIndex {
  std::size_t galleryCount = 0;
  std::vector<std::size_t> start;  // per correspondence key, into `links`
  std::vector<std::size_t> links;

  LinkIndex(const std::vector<Link>& all, std::size_t probeCount, std::size_t gallerySize)
      : galleryCount(gallerySize), start(probeCount * gallerySize + 1, 0) {
    for (const Link& link : all) {
      for (int k = 0; k < 2; ++k) ++start[key(link.probe[k], link.gallery[k]) + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    links.resize(start.back());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (int k = 0; k < 2; ++k) links[next[key(all[i].probe[k], all[i].gallery[k])]++] = i;
    }
  }

  std::size_t key(std::uint16_t probe, std::uint16_t gallery) const {
    return static_cast<std::size_t>(probe) * galleryCount + gallery;
  }
};

// One-to-one correspondences between probe and gallery minutiae, undone cheaply.
class Mapping {
 public:
  Mapping(std::size_t probeCount, std::size_t galleryCount)
      : toGallery_(probeCount, kUnmapped), toProbe_(galleryCount, kUnmapped) {}

  bool holds(Correspondence c) const { return toGallery_[c.probe] == c.gallery; }
  bool isFree(Correspondence c) const {
    return toGallery_[c.probe] == kUnmapped && toProbe_[c.gallery] == kUnmapped;
  }
  bool agrees(Correspondence c) const { return holds(c) || isFree(c); }
  void add(Correspondence c) {
    toGallery_[c.probe] = c.gallery;
    toProbe_[c.gallery] = c.probe;
    added_.push_back(c);
  }
  const std::vector<Correspondence>& added() const { return added_; }
  void clear() {
    for (const Correspondence& c : added_) {
      toGallery_[c.probe] = kUnmapped;
      toProbe_[c.gallery] = kUnmapped;
    }
    added_.clear();
  }

 private:
  std::vector<std::uint16_t> toGallery_;
  std::vector<std::uint16_t> toProbe_;
  std::vector<Correspondence> added_;
};

TurnAngle meanAngle(double sine, double cosine) { return toTurnAngle(std::atan2(sine, cosine)); }

// Grows clusters from every link not yet taken, breadth first over shared
// correspondences: a link joins when it turns the probe as the cluster's first link does
// and its other correspondence is already held or free on both sides.
std::vector<Cluster> growClusters(const std::vector<Link>& links, const LinkIndex& index,
                                  Mapping& mapping) {
  std::vector<Cluster> clusters;
  std::vector<bool> taken(links.size(), false);
  std::vector<Correspondence> queue;
  for (std::size_t seed = 0; seed < links.size(); ++seed) {
    if (taken[seed]) continue;
    taken[seed] = true;
    const Link& first = links[seed];
    double sine = std::sin(toRadians(first.rotation));
    double cosine = std::cos(toRadians(first.rotation));
    std::size_t entries = 1;
    queue.clear();
    for (int k = 0; k < 2; ++k) {
      mapping.add({first.probe[k], first.gallery[k]});
      queue.push_back({first.probe[k], first.gallery[k]});
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t key = index.key(queue[head].probe, queue[head].gallery);
      for (std::size_t n = index.start[key]; n < index.start[key + 1]; ++n) {
        const std::size_t candidate = index.links[n];
        if (taken[candidate]) continue;
        const Link& link = links[candidate];
        if (angleGap(link.rotation, first.rotation) > kRotationTolerance) continue;
        const Correspondence ends[2] = {{link.probe[0], link.gallery[0]},
                                        {link.probe[1], link.gallery[1]}};
        if (!mapping.agrees(ends[0]) || !mapping.agrees(ends[1])) continue;
        for (const Correspondence& end : ends) {
          if (!mapping.holds(end)) {
            mapping.add(end);
            queue.push_back(end);
          }
        }
        taken[candidate] = true;
        sine += std::sin(toRadians(link.rotation));
        cosine += std::cos(toRadians(link.rotation));
        ++entries;
      }
    }
    if (entries >= kMinimumClusterEntries) {
      clusters.push_back({entries, meanAngle(sine, cosine), mapping.added()});
    }
    mapping.clear();
  }
  return clusters;
}

// How far apart the probe minutiae of `cluster` land from its gallery minutiae, on
// average, when the probe turns by `rotation` and shifts by (`dx`, `dy`).
double meanMiss(const Cluster& cluster, const PairTable& probe, const PairTable& gallery,
                double rotation, double dx, double dy) {
  const double cosine = std::cos(rotation);
  const double sine = std::sin(rotation);
  double sum = 0.0;
  for (const Correspondence& c : cluster.correspondences) {
    const TablePoint p = probe.minutiae[c.probe];
    const TablePoint g = gallery.minutiae[c.gallery];
    const double x = cosine * p.x - sine * p.y + dx;
    const double y = sine * p.x + cosine * p.y + dy;
    sum += std::hypot(x - g.x, y - g.y);
  }
  return sum / static_cast<double>(cluster.correspondences.size());
}

// The shift that carries the cluster's probe minutiae, turned by its rotation, onto its
// gallery minutiae on average.
std::pair<double, double> clusterShift(const Cluster& cluster, const PairTable& probe,
                                       const PairTable& gallery) {
  const double cosine = std::cos(toRadians(cluster.rotation));
  const double sine = std::sin(toRadians(cluster.rotation));
  double dx = 0.0;
  double dy = 0.0;
  for (const Correspondence& c : cluster.correspondences) {
    const TablePoint p = probe.minutiae[c.probe];
    const TablePoint g = gallery.minutiae[c.gallery];
    dx += g.x - (cosine * p.x - sine * p.y);
    dy += g.y - (sine * p.x + cosine * p.y);
  }
  const double count = static_cast<double>(cluster.correspondences.size());
  return {dx / count, dy / count};
}

// The most entries of clusters that agree with one another: each of the largest clusters
// in turn takes in, largest first, every other cluster that turns and shifts the probe as
// it does and maps no minutia differently from those already taken.
std::size_t combineClusters(std::vector<Cluster> clusters, const PairTable& probe,
                            const PairTable& gallery, Mapping& mapping) {
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Cluster& a, const Cluster& b) { return a.entries > b.entries; });
  std::size_t best = 0;
  const std::size_t starts = std::min(clusters.size(), kMaximumStartingClusters);
  for (std::size_t s = 0; s < starts; ++s) {
    const Cluster& start = clusters[s];
    const auto [dx, dy] = clusterShift(start, probe, gallery);
    for (const Correspondence& c : start.correspondences) mapping.add(c);
    std::size_t total = start.entries;
    for (std::size_t other = 0; other < clusters.size(); ++other) {
      if (other == s) continue;
      const Cluster& cluster = clusters[other];
      if (angleGap(cluster.rotation, start.rotation) > kRotationTolerance) continue;
      const bool agrees =
          std::all_of(cluster.correspondences.begin(), cluster.correspondences.end(),
                      [&](const Correspondence& c) { return mapping.agrees(c); });
      if (!agrees) continue;
      if (meanMiss(cluster, probe, gallery, toRadians(start.rotation), dx, dy) >
          kTranslationTolerance) {
        continue;
      }
      for (const Correspondence& c : cluster.correspondences) {
        if (!mapping.holds(c)) mapping.add(c);
      }
      total += cluster.entries;
    }
    best = std::max(best, total);
    mapping.clear();
  }
  return best;
}

}  // namespace

PairTable buildPairTable(const qelo::FingerView& view) {
  std::vector<qelo::Minutia> kept = view.minutiae;
  std::stable_sort(kept.begin(), kept.end(), [](const qelo::Minutia& a, const qelo::Minutia& b) {
    return a.quality > b.quality;
  });
  if (kept.size() > kMaximumMinutiae) kept.resize(kMaximumMinutiae);
  PairTable table;
  // y turns upwards so that line directions, like minutia directions, run
  // counter-clockwise as displayed.
  for (const qelo::Minutia& m : kept) {
    table.minutiae.push_back({static_cast<float>(m.x), -static_cast<float>(m.y)});
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      const double dx = static_cast<double>(table.minutiae[j].x) - table.minutiae[i].x;
      const double dy = static_cast<double>(table.minutiae[j].y) - table.minutiae[i].y;
      const double distance = std::hypot(dx, dy);
      // Two minutiae on one pixel have no line between them.
      if (distance <= 0.0 || distance > kMaximumDistance) continue;
      const double line = std::atan2(dy, dx);
      PairTableEntry entry;
      entry.distance = static_cast<float>(distance);
      entry.firstAngle = toTurnAngle(kept[i].angle - line);
      entry.secondAngle = toTurnAngle(kept[j].angle - line);
      entry.lineAngle = toTurnAngle(line);
      entry.first = static_cast<std::uint16_t>(i);
      entry.second = static_cast<std::uint16_t>(j);
      table.entries.push_back(entry);
    }
  }
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const PairTableEntry& a, const PairTableEntry& b) {
                     return a.distance < b.distance;
                   });
  return table;
}

std::optional<PairTable> pairTableFromRecord(const std::vector<std::uint8_t>& record) {
  const std::optional<qelo::FingerView> view = qelo::parseIsoRecord(record);
  if (!view) return std::nullopt;
  return buildPairTable(*view);
}

PairTable pairTableThroughRecord(const qelo::FingerView& view) {
  std::optional<PairTable> table = pairTableFromRecord(qelo::writeIsoRecord(view));
  return table ? std::move(*table) : PairTable{};
}

std::size_t pairTableScore(const PairTable& probe, const PairTable& gallery) {
  if (probe.entries.empty() || gallery.entries.empty()) return 0;
  const std::vector<Link> links = findLinks(probe, gallery);
  if (links.empty()) return 0;
  const LinkIndex index(links, probe.minutiae.size(), gallery.minutiae.size());
  Mapping mapping(probe.minutiae.size(), gallery.minutiae.size());
  return combineClusters(growClusters(links, index, mapping), probe, gallery, mapping);
}

}  // namespace benchmark_support
