// SPDX-License-Identifier: MIT
#include "minutia_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "angles.h"
#include "elementary_functions.h"
#include "rounding.h"
#include "skeleton_tracer.h"
#include "thinning.h"
#include "vector_paths.h"

namespace qelo {
namespace {

constexpr int kTraceLength = 12;       // pixels traced along a ridge for its direction
// An ending this close to a junction is a spur, and two junctions this close along a ridge
// form a bridge. Both under a ridge period: at 10 pixels, short true branches (a ridge that
// forks and soon ends, two forks a period apart) went with the spurs and bridges; 7 lowered
// bozorth3's EER on the seven public sets and on copies of them with noise, other gammas,
// scales, padding and blur (mean 4.72 -> 4.21 % over the 56).
constexpr int kSpurLength = 7;
// A line this short between two endings is a speck, not a ridge. Short ridges (dots, short
// lines between forks) end in true minutiae that other impressions show too: taking lines
// up to 20 pixels for islands lost them. 3 lowered bozorth3's EER on five of seven public
// sets (fvc2000_db2_b and fvc2004_db3_b a little higher; mean 3.46 -> 3.23 %; over the sets
// and their noisy, re-toned, rescaled, padded and blurred copies 4.17 -> 3.85 %) and our
// matcher's (2.31 -> 2.14 %).
constexpr int kIslandLength = 3;
constexpr int kPruneLength = std::max(kSpurLength, kIslandLength);
constexpr int kBridgeLength = 7;
// A short line between two junctions is a bridge between neighbouring ridges when it runs
// across them. One that runs along them joins two true forks close together: a ridge that
// splits twice, the two ends of a short lake. Along means within about 37 degrees of the
// ridge direction (cosine 0.8): dropping only the crossing lines lowered bozorth3's EER on
// six of seven public sets, fvc2000_db4_b as it was (mean 3.23 -> 2.93 %; with their noisy,
// re-toned, rescaled, padded and blurred copies 3.85 -> 3.74 %); at cosines 0.7 and 0.87
// one set or another lost, at 0.75 and 0.85 the mean over the 56 was higher.
constexpr double kAlongRidgeCosine = 0.8;
// Facing endings this close are a broken ridge. 12 rather than 10 lowered bozorth3's EER
// over the seven public sets and their transformed copies (3.74 -> 3.68 %; better on 27 of
// the 56, worse on 12), fvc2000_db4_b's most (4.04 -> 3.68 %).
constexpr double kBreakDistance = 12;
// Two minutiae this close are both doubtful. At 6 pixels true pairs went too: 4 lowered
// bozorth3's EER on every one of seven public sets (with the two below; mean 4.75 -> 4.20 %).
constexpr double kCrowdedDistance = 4;
constexpr double kClusterRadius = 16;  // about two ridge periods
constexpr int kClusterSize = 6;        // this many minutiae within the radius are noise
// Pixels from the image edge: a ridge cut by the edge ends within a pixel or two of it,
// while a finger running past the edge keeps true minutiae a few pixels inside it.
constexpr int kEdgeDistance = 4;
// Endings whose ridge would leave the image within this many pixels. With the finger area
// reaching into the image's corners, plain stripes left a ridge end 4 pixels from the
// edge; 5 takes such ends out and keeps an ending 6 pixels in, with bozorth3's EER over
// the public sets and their copies as before (3.59 %; 6 and 8 gave 3.58 and 3.62 %).
constexpr double kCutReach = 5;
constexpr int kBorderDistance = 7;     // pixels from the finger's outline
constexpr int kTrustedMargin = 40;     // pixels inside the outline where quality is not cut
constexpr double kMarginFloor = 0.3;   // quality share kept right at the outline
constexpr double kCalmRadius = 12;     // artefacts this close lower a minutia's quality
constexpr double kArtefactWeight = 0.15;
constexpr double kDirectionTolerance = 35.0 * kPi / 180.0;

struct Candidate {
  int x = 0;
  int y = 0;
  MinutiaType type = MinutiaType::Other;
  double directionX = 0.0;  // unit vector, image coordinates
  double directionY = 0.0;
  bool removed = false;
  bool outside = false;  // removed for lying outside the finger area
};

// Which crossing numbers a scan of the skeleton looks for.
enum class Crossings { Endings, EndingsAndBifurcations };

bool isWanted(int crossings, Crossings wanted) {
  return crossings == 1 || (wanted == Crossings::EndingsAndBifurcations && crossings == 3);
}

// Calls `visit(x, y, index)` for every set pixel whose crossing number is
// wanted, row by row; `visit` must leave the image as it is. Most pixels are
// unset and most set ones lie along a ridge: sixteen pixels at a time, the
// crossing numbers are counted side by side as runs starting round the ring,
// so that only the few wanted pixels take a branch of their own.
template <typename Visit>
void forEachCrossing(const BinaryImage& image, Crossings wanted, Visit visit) {
  [[maybe_unused]] const std::ptrdiff_t s = image.stride;  // for the SSE2 path
  for (int y = 0; y < image.height; ++y) {
    const std::ptrdiff_t rowIndex = image.index(0, y);
    const uint8_t* const row = image.values.data() + rowIndex;
    int x = 0;
#if QELO_SSE2
    const __m128i one = _mm_set1_epi8(1);
    const __m128i three = _mm_set1_epi8(3);
    for (; x + 16 <= image.width; x += 16) {
      const uint8_t* c = row + x;
      auto load = [c](std::ptrdiff_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + offset));
      };
      const __m128i centre = load(0);
      // Skeletons leave most runs of sixteen pixels empty.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(centre, _mm_setzero_si128())) == 0xFFFF) continue;
      // The ring N, NE, E, SE, S, SW, W, NW, as in neighbourCode.
      const __m128i ring[8] = {load(-s),    load(-s + 1), load(1),  load(s + 1),
                               load(s),     load(s - 1),  load(-1), load(-s - 1)};
      // A run starts where an unset position is followed by a set one; the
      // pixels hold 0 or 1.
      __m128i runs = _mm_andnot_si128(ring[7], ring[0]);
      for (int i = 0; i < 7; ++i) runs = _mm_add_epi8(runs, _mm_andnot_si128(ring[i], ring[i + 1]));
      __m128i found = _mm_cmpeq_epi8(runs, one);
      if (wanted == Crossings::EndingsAndBifurcations) {
        found = _mm_or_si128(found, _mm_cmpeq_epi8(runs, three));
      }
      for (auto mask = static_cast<uint32_t>(
               _mm_movemask_epi8(_mm_and_si128(found, _mm_cmpeq_epi8(centre, one))));
           mask != 0; mask &= mask - 1) {
        const int offset = __builtin_ctz(mask);
        visit(x + offset, y, rowIndex + x + offset);
      }
    }
#endif
    for (; x < image.width; ++x) {
      if (row[x] && isWanted(crossingNumber(neighbourCode(image, rowIndex + x)), wanted)) {
        visit(x, y, rowIndex + x);
      }
    }
  }
}

// Calls `visit(a, b)` once for every pair of candidates at most `distance`
// apart, using buckets so that crowded images stay fast.
template <typename Visit>
void forEachClosePair(std::vector<Candidate>& candidates, double distance, Visit visit) {
  const int cell = std::max(1, static_cast<int>(std::ceil(distance)));
  int maxX = 0;
  int maxY = 0;
  for (const Candidate& c : candidates) {
    maxX = std::max(maxX, c.x);
    maxY = std::max(maxY, c.y);
  }
  const int columns = maxX / cell + 1;
  const int rows = maxY / cell + 1;
  std::vector<std::vector<std::size_t>> buckets(static_cast<std::size_t>(columns) * rows);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    buckets[static_cast<std::size_t>(candidates[i].y / cell) * columns + candidates[i].x / cell]
        .push_back(i);
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const int column = candidates[i].x / cell;
    const int row = candidates[i].y / cell;
    for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r) {
      for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c) {
        for (std::size_t j : buckets[static_cast<std::size_t>(r) * columns + c]) {
          if (j <= i) continue;
          double dx = candidates[j].x - candidates[i].x;
          double dy = candidates[j].y - candidates[i].y;
          if (dx * dx + dy * dy <= distance * distance) visit(candidates[i], candidates[j]);
        }
      }
    }
  }
}

bool unitVector(double dx, double dy, double& unitX, double& unitY) {
  double length = hypotenuse(dx, dy);
  if (length < 1e-9) return false;
  unitX = dx / length;
  unitY = dy / length;
  return true;
}

// Where the traced direction agrees with the smoother orientation field, the
// minutia takes the mean of the two (with the traced sense). Each has errors of its own:
// the trace's chord is a few pixels of skeleton long, the field is smoothed over blocks
// and misses how ridges bend at a minutia. On smooth synthetic ridges the field alone was
// nearer the truth (1.6 against 2.1 degrees), but on real prints the mean matched clearly
// better, on every public set and on transformed copies of them (bozorth3 EER, mean over
// 56 sets and copies 4.96 -> 4.72 %; the field alone 4.96, the trace alone 5.04).
void refineDirection(const OrientationField& field, Candidate& candidate) {
  double ridge = ridgeDirectionAt(field, candidate.x, candidate.y);
  const SineCosine along = sineCosine(ridge);
  double alongX = along.cosine;
  double alongY = along.sine;
  double dot = alongX * candidate.directionX + alongY * candidate.directionY;
  if (dot < 0.0) {
    alongX = -alongX;
    alongY = -alongY;
    dot = -dot;
  }
  if (dot >= std::cos(kDirectionTolerance)) {
    // Two unit vectors less than 90 degrees apart: their sum is never short.
    unitVector(alongX + candidate.directionX, alongY + candidate.directionY, candidate.directionX,
               candidate.directionY);
  }
}

class Detector {
 public:
  Detector(BinaryImage skeleton, const OrientationField& field, const Segmentation& segmentation)
      : skeleton_(std::move(skeleton)),
        field_(field),
        segmentation_(segmentation),
        tracer_(skeleton_) {}

  std::vector<Minutia> run() {
    pruneShortBranches();
    findCandidates();
    for (std::size_t i = 0; i < candidates_.size(); ++i) examine(i);
    removeBrokenRidges();
    removeCrowded();
    removeClusters();
    return survivors();
  }

 private:
  bool insideFinger(int x, int y) const {
    if (x < kEdgeDistance || y < kEdgeDistance || x >= skeleton_.width - kEdgeDistance ||
        y >= skeleton_.height - kEdgeDistance) {
      return false;
    }
    // Minutiae right at the finger's outline are mostly ridges cut by it;
    // a margin of a few pixels keeps those off without losing the true
    // minutiae near the outline that a whole block of margin would drop.
    for (int dy = -kBorderDistance; dy <= kBorderDistance; dy += kBorderDistance) {
      for (int dx = -kBorderDistance; dx <= kBorderDistance; dx += kBorderDistance) {
        int column = std::clamp(x + dx, 0, skeleton_.width - 1) / kBlockSize;
        int row = std::clamp(y + dy, 0, skeleton_.height - 1) / kBlockSize;
        if (!segmentation_.foreground.at(column, row)) return false;
      }
    }
    return true;
  }

  void removeNear(int x, int y, MinutiaType type) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (x + dx < 0 || y + dy < 0 || x + dx >= skeleton_.width || y + dy >= skeleton_.height) continue;
        auto found = candidateAt_.find(skeleton_.index(x + dx, y + dy));
        if (found != candidateAt_.end() && candidates_[found->second].type == type) {
          candidates_[found->second].removed = true;
        }
      }
    }
  }

  // Erases the short branches that leave a ridge and end (spurs) and the
  // short lines standing alone (islands) before any candidate is taken, so
  // that the junction of a spur cannot pass for the other end of a bridge and
  // take a true bifurcation or ending next to it down with it.
  void pruneShortBranches() {
    std::vector<std::ptrdiff_t> endings;
    forEachCrossing(skeleton_, Crossings::Endings,
                    [&](int, int, std::ptrdiff_t index) { endings.push_back(index); });
    for (std::ptrdiff_t ending : endings) {
      if (!skeleton_.values[static_cast<std::size_t>(ending)]) continue;  // erased with an island
      std::vector<std::ptrdiff_t> starts = tracer_.branchStarts(ending);
      if (starts.size() != 1) continue;
      visited_.assign(1, ending);
      const Trace trace = tracer_.follow(starts.front(), visited_, kPruneLength);
      const bool spur = trace.stop == TraceStop::Junction && trace.length <= kSpurLength;
      const bool island = trace.stop == TraceStop::Ending && trace.length <= kIslandLength;
      if (!spur && !island) continue;
      for (std::ptrdiff_t pixel : visited_) {
        if (spur && pixel == trace.end) continue;  // the junction stays on its ridge
        skeleton_.values[static_cast<std::size_t>(pixel)] = 0;
      }
    }
  }

  void findCandidates() {
    forEachCrossing(skeleton_, Crossings::EndingsAndBifurcations, [&](int x, int y,
                                                                     std::ptrdiff_t index) {
      const int crossings = crossingNumber(neighbourCode(skeleton_, index));
      Candidate candidate;
      candidate.x = x;
      candidate.y = y;
      candidate.type = crossings == 1 ? MinutiaType::Ending : MinutiaType::Bifurcation;
      candidateAt_[index] = candidates_.size();
      candidates_.push_back(candidate);
    });
  }

  // Traces the candidate's ridges for its direction and drops it (and its
  // partner) when the traces show a spur, an island or a bridge.
  void examine(std::size_t i) {
    Candidate& candidate = candidates_[i];
    if (candidate.removed) return;
    if (!insideFinger(candidate.x, candidate.y)) {
      candidate.removed = true;
      candidate.outside = true;
      return;
    }
    const std::ptrdiff_t index = skeleton_.index(candidate.x, candidate.y);
    std::vector<std::ptrdiff_t> starts = tracer_.branchStarts(index);
    std::vector<Trace> traces;
    for (std::ptrdiff_t start : starts) {
      visited_.assign(1, index);
      if (candidate.type == MinutiaType::Bifurcation) {
        for (std::ptrdiff_t neighbour : tracer_.neighbours(index)) {
          if (neighbour != start) visited_.push_back(neighbour);
        }
      }
      traces.push_back(tracer_.follow(start, visited_, kTraceLength));
    }
    if (candidate.type == MinutiaType::Ending) {
      examineEnding(candidate, traces);
    } else {
      examineBifurcation(candidate, traces);
    }
    if (!candidate.removed) refineDirection(field_, candidate);
  }

  void examineEnding(Candidate& candidate, const std::vector<Trace>& traces) {
    if (traces.size() != 1) {
      candidate.removed = true;
      return;
    }
    const Trace& trace = traces.front();
    int endX = tracer_.xOf(trace.end);
    int endY = tracer_.yOf(trace.end);
    if (trace.stop == TraceStop::Junction && trace.length <= kSpurLength) {
      candidate.removed = true;
      removeNear(endX, endY, MinutiaType::Bifurcation);
      return;
    }
    if (trace.stop == TraceStop::Ending && trace.length <= kIslandLength) {
      candidate.removed = true;
      removeNear(endX, endY, MinutiaType::Ending);
      return;
    }
    if (!unitVector(endX - candidate.x, endY - candidate.y, candidate.directionX,
                    candidate.directionY)) {
      candidate.removed = true;
      return;
    }
    // A ridge that would leave the image a pixel or so further on is one the
    // image edge cut off, wherever the finger runs past the edge.
    const int outX = roundToInt(candidate.x - kCutReach * candidate.directionX);
    const int outY = roundToInt(candidate.y - kCutReach * candidate.directionY);
    if (outX < 0 || outY < 0 || outX >= skeleton_.width || outY >= skeleton_.height) {
      candidate.removed = true;
    }
  }

  void examineBifurcation(Candidate& candidate, const std::vector<Trace>& traces) {
    if (traces.size() != 3) {
      candidate.removed = true;
      return;
    }
    double unitX[3];
    double unitY[3];
    for (std::size_t b = 0; b < 3; ++b) {
      const Trace& trace = traces[b];
      int endX = tracer_.xOf(trace.end);
      int endY = tracer_.yOf(trace.end);
      bool bridge =
          trace.stop == TraceStop::Junction && trace.length <= kBridgeLength &&
          !runsAlongRidges(field_, candidate.x, candidate.y, endX, endY, kAlongRidgeCosine);
      bool spur = trace.stop == TraceStop::Ending && trace.length <= kSpurLength;
      if (bridge || spur) {
        candidate.removed = true;
        removeNear(endX, endY, bridge ? MinutiaType::Bifurcation : MinutiaType::Ending);
        return;
      }
      if (!unitVector(endX - candidate.x, endY - candidate.y, unitX[b], unitY[b])) {
        candidate.removed = true;
        return;
      }
    }
    // The two branches are the pair of traces closest in direction; the
    // minutia points between them, away from the stem.
    std::size_t first = 0;
    std::size_t second = 1;
    double best = -2.0;
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t b = a + 1; b < 3; ++b) {
        double dot = unitX[a] * unitX[b] + unitY[a] * unitY[b];
        if (dot > best) {
          best = dot;
          first = a;
          second = b;
        }
      }
    }
    std::size_t stem = 3 - first - second;
    if (!unitVector(unitX[first] + unitX[second], unitY[first] + unitY[second],
                    candidate.directionX, candidate.directionY)) {
      candidate.directionX = -unitX[stem];
      candidate.directionY = -unitY[stem];
    }
  }

  // Two endings facing each other across a short gap are one ridge broken by
  // noise or a crease: each points into its own ridge, away from the other.
  void removeBrokenRidges() {
    Standing endings = standing(/*endingsOnly=*/true);
    forEachClosePair(endings.candidates, kBreakDistance, [&](Candidate& a, Candidate& b) {
      double gapX = 0.0;
      double gapY = 0.0;
      if (!unitVector(b.x - a.x, b.y - a.y, gapX, gapY)) return;
      bool opposite = a.directionX * b.directionX + a.directionY * b.directionY < -0.7;
      bool alongGap = -(gapX * a.directionX + gapY * a.directionY) > 0.6 &&
                      (gapX * b.directionX + gapY * b.directionY) > 0.6;
      if (opposite && alongGap) {
        a.removed = true;
        b.removed = true;
      }
    });
    markRemoved(endings);
  }

  void removeCrowded() {
    Standing kept = standing(/*endingsOnly=*/false);
    forEachClosePair(kept.candidates, kCrowdedDistance, [](Candidate& a, Candidate& b) {
      a.removed = true;
      b.removed = true;
    });
    markRemoved(kept);
  }

  // Real minutiae are rarely more than a few within two ridge periods; a
  // cluster comes from a crease, a scar or noise.
  void removeClusters() {
    Standing kept = standing(/*endingsOnly=*/false);
    std::vector<Candidate>& live = kept.candidates;
    std::vector<int> neighbours(live.size(), 0);
    forEachClosePair(live, kClusterRadius, [&](Candidate& a, Candidate& b) {
      ++neighbours[static_cast<std::size_t>(&a - live.data())];
      ++neighbours[static_cast<std::size_t>(&b - live.data())];
    });
    for (std::size_t i = 0; i < live.size(); ++i) {
      if (neighbours[i] + 1 >= kClusterSize) candidates_[kept.origin[i]].removed = true;
    }
  }

  // Copies of the candidates not yet removed (endings only when asked), with
  // their places in candidates_, so that a pass can pair them among themselves
  // and then mark its removals on the originals.
  struct Standing {
    std::vector<Candidate> candidates;
    std::vector<std::size_t> origin;
  };

  Standing standing(bool endingsOnly) const {
    Standing result;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      const Candidate& candidate = candidates_[i];
      if (candidate.removed || (endingsOnly && candidate.type != MinutiaType::Ending)) continue;
      result.candidates.push_back(candidate);
      result.origin.push_back(i);
    }
    return result;
  }

  void markRemoved(const Standing& pass) {
    for (std::size_t i = 0; i < pass.candidates.size(); ++i) {
      if (pass.candidates[i].removed) candidates_[pass.origin[i]].removed = true;
    }
  }

  // The local clarity and contrast of the ridges, lowered near the finger's
  // outline and among removed artefacts of the skeleton. Never 0, which the
  // record reserves for a quality not given.
  uint8_t quality(const Candidate& candidate, int artefactsNear) const {
    const int column = candidate.x / kBlockSize;
    const int row = candidate.y / kBlockSize;
    const double coherence = field_.coherence.at(column, row);
    const double contrast = segmentation_.contrast.at(column, row);
    const double clarity = std::clamp((coherence - 0.15) / 0.55, 0.0, 1.0);
    const double strength = std::clamp(contrast / 35.0, 0.2, 1.0);
    const double value = 100.0 * clarity * strength * marginFactor(candidate.x, candidate.y) /
                         (1.0 + kArtefactWeight * artefactsNear);
    return static_cast<uint8_t>(std::clamp(roundToInt(value), 1, 100));
  }

  // Minutiae near the finger's outline are more often ridges cut by it.
  double marginFactor(int x, int y) const {
    double nearest = std::min({x + 1, y + 1, skeleton_.width - x, skeleton_.height - y});
    const int reach = kTrustedMargin / kBlockSize + 1;
    const int column = x / kBlockSize;
    const int row = y / kBlockSize;
    const Grid<uint8_t>& foreground = segmentation_.foreground;
    for (int r = row - reach; r <= row + reach; ++r) {
      for (int c = column - reach; c <= column + reach; ++c) {
        if (!foreground.contains(c, r) || foreground.at(c, r)) continue;
        const int dx = std::max({c * kBlockSize - x, 0, x - (c + 1) * kBlockSize + 1});
        const int dy = std::max({r * kBlockSize - y, 0, y - (r + 1) * kBlockSize + 1});
        nearest = std::min(nearest, hypotenuse(dx, dy));
      }
    }
    return kMarginFloor + (1.0 - kMarginFloor) * std::min(1.0, nearest / kTrustedMargin);
  }

  std::vector<Minutia> survivors() const {
    // The standing candidates first, then the artefacts removed inside the
    // finger, so that one pass over close pairs counts the artefacts about
    // each minutia.
    std::vector<Candidate> mixed;
    for (const Candidate& candidate : candidates_) {
      if (!candidate.removed) mixed.push_back(candidate);
    }
    const std::size_t standingCount = mixed.size();
    for (const Candidate& candidate : candidates_) {
      if (candidate.removed && !candidate.outside) mixed.push_back(candidate);
    }
    std::vector<int> artefacts(standingCount, 0);
    forEachClosePair(mixed, kCalmRadius, [&](Candidate& a, Candidate& b) {
      if (a.removed == b.removed) return;
      const Candidate& standing = a.removed ? b : a;
      ++artefacts[static_cast<std::size_t>(&standing - mixed.data())];
    });
    std::vector<Minutia> minutiae;
    for (std::size_t i = 0; i < standingCount; ++i) {
      const Candidate& candidate = mixed[i];
      Minutia minutia;
      minutia.x = candidate.x;
      minutia.y = candidate.y;
      minutia.type = candidate.type;
      // The record measures angles counter-clockwise with y upwards.
      double angle = arcTangent2(-candidate.directionY, candidate.directionX);
      minutia.angle = angle < 0.0 ? angle + 2.0 * kPi : angle;
      if (minutia.angle >= 2.0 * kPi) minutia.angle = 0.0;
      minutia.quality = quality(candidate, artefacts[i]);
      minutiae.push_back(minutia);
    }
    return minutiae;
  }

  BinaryImage skeleton_;  // pruned of spurs and islands
  const OrientationField& field_;
  const Segmentation& segmentation_;
  SkeletonTracer tracer_;
  std::vector<Candidate> candidates_;
  std::unordered_map<std::ptrdiff_t, std::size_t> candidateAt_;
  std::vector<std::ptrdiff_t> visited_;
};

}  // namespace

std::vector<Minutia> detectMinutiae(BinaryImage skeleton, const OrientationField& field,
                                    const Segmentation& segmentation) {
  return Detector(std::move(skeleton), field, segmentation).run();
}

}  // namespace qelo
