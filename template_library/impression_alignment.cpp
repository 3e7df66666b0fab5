// SPDX-License-Identifier: MIT
#include "impression_alignment.h"

#include <algorithm>
#include <tuple>

#include "angles.h"
#include "minutia_pairing.h"
#include "rounding.h"

namespace qelo {
namespace {

// Two impressions align on a comparison whose score different fingers do not reach. The
// score, unlike a count of agreeing minutiae, allows for how many minutiae each print
// has: counts let noisy prints of different fingers through (over half of the impostor
// pairs of a real set paired 8 or more minutiae, and on a set of small prints 2 of every
// 500 paired two fifths of the smaller one) while holding back true overlaps of rich
// prints. The accuracy benchmark prints the highest impostor scores: with 8 pairs or more
// about 0.06, with fewer about 0.10, on real and synthetic sets. Each threshold keeps a
// margin above that, and a few pairs need a clearly stronger score.
constexpr std::size_t kMinimumAlignmentPairs = 8;
constexpr double kMinimumAlignmentScore = 0.075;
constexpr std::size_t kFewestAlignmentPairs = 5;
constexpr double kMinimumScoreOnFewPairs = 0.15;
// A weaker comparison still places one impression on another where their ridge fields
// confirm it: 7 pairs or more, a score of 0.06 or more, and ridge directions more than
// 20 degrees apart on at most 3 % of a common finger area of 100 blocks or more (about
// 160 x 160 pixels, so that a few blocks cannot decide), weighted by how clear the ridges
// are. Over every pair of images of two real and four synthetic sets (35,840 pairs of
// different fingers), different fingers with 7 or more pairs scored at most 0.029 with
// fields within 1.5 % and 0.034 within 3 %, and those scoring 0.045 or more had at least
// 4.3 % of their common area turned. Distorted and dry placements of one finger turn
// more of it than 1.5 %: 3 % let in a third of the impressions held back by the fields on
// the seven shared sets, and no stranger in the benchmark's trials. Fields of one class
// are much alike, so the share of turned area tells fingers apart only beside the
// minutiae, never alone.
constexpr std::size_t kFieldConfirmedPairs = 7;
constexpr double kFieldConfirmedScore = 0.06;
constexpr double kMostDiscordance = 0.03;
constexpr int kLeastCommonBlocks = 100;

// Minutiae agree after the stretch when they lie as close as the matcher pairs them.
constexpr double kStretchedPairDistance = 10.0;
constexpr double kStretchedPairAngle = 20.0 * kDegree;

// Impressions linked by chains of surely aligning pairs, as a group number per impression.
std::vector<std::size_t> alignedGroups(const PairwiseMatches& matches, std::size_t count) {
  std::vector<std::size_t> group(count);
  for (std::size_t i = 0; i < count; ++i) group[i] = i;
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = a + 1; b < count; ++b) {
        if (group[a] != group[b] && matches.align(a, b, Link::Sure)) {
          group[a] = group[b] = std::min(group[a], group[b]);
          merged = true;
        }
      }
    }
  }
  return group;
}

}  // namespace

StretchedPairing pairAfterStretch(const FingerView& first, const FingerView& second,
                                  const RigidTransform& secondOntoFirst) {
  StretchedPairing result;
  if (first.minutiae.empty() || second.minutiae.empty()) return result;
  std::vector<OrientedPoint> fixed;
  for (const Minutia& m : first.minutiae) {
    fixed.push_back({{static_cast<double>(m.x), static_cast<double>(m.y)}, m.angle});
  }
  std::vector<OrientedPoint> moved;
  for (const Minutia& m : second.minutiae) {
    moved.push_back({secondOntoFirst.apply({static_cast<double>(m.x), static_cast<double>(m.y)}),
                     secondOntoFirst.applyToAngle(m.angle)});
  }
  followStretch(moved, fixed);
  // Paired where the template keeps them, at whole pixels.
  std::vector<Minutia> placed(second.minutiae.size());
  for (std::size_t i = 0; i < moved.size(); ++i) {
    placed[i].x = roundToInt(moved[i].point.x);
    placed[i].y = roundToInt(moved[i].point.y);
    placed[i].angle = moved[i].angle;
  }
  result.pairs =
      pairMinutiae(placed, first.minutiae, kStretchedPairDistance, kStretchedPairAngle).paired;
  const double pairs = static_cast<double>(result.pairs);
  result.score =
      pairs * pairs / (static_cast<double>(fixed.size()) * static_cast<double>(moved.size()));
  return result;
}

bool alignsForFusion(const MatchResult& match) {
  const std::size_t pairs = match.pairs.size();
  return (pairs >= kMinimumAlignmentPairs && match.score >= kMinimumAlignmentScore) ||
         (pairs >= kFewestAlignmentPairs && match.score >= kMinimumScoreOnFewPairs);
}

bool alignsForFusion(const MatchResult& match, const CoarseField& first,
                     const CoarseField& second) {
  if (alignsForFusion(match)) return true;
  if (match.pairs.size() < kFieldConfirmedPairs || match.score < kFieldConfirmedScore) return false;
  const FieldAgreement agreement = compareFields(first, second, match.transform);
  return agreement.overlap >= kLeastCommonBlocks && agreement.discordance <= kMostDiscordance;
}

PairwiseMatches::PairwiseMatches(const std::vector<Impression>& impressions)
    : count_(impressions.size()), matches_(count_ * count_), links_(count_ * count_, Link::None) {
  for (std::size_t a = 0; a < count_; ++a) {
    for (std::size_t b = a + 1; b < count_; ++b) {
      const MatchResult& match = matches_[a * count_ + b] =
          matchViews(impressions[a].view, impressions[b].view);
      if (alignsForFusion(match)) {
        links_[a * count_ + b] = Link::Sure;
      } else if (alignsForFusion(match, impressions[a].field, impressions[b].field)) {
        links_[a * count_ + b] = Link::ConfirmedByField;
      }
    }
  }
}

std::size_t chooseAnchor(const std::vector<Impression>& impressions,
                         const PairwiseMatches& matches) {
  const std::vector<std::size_t> group = alignedGroups(matches, impressions.size());
  // Where no impression aligns with another, the anchor is the one the others resemble
  // most, by the sum of their scores against it: the fused view is then that impression
  // alone, and the best quality chose one that probes matched worse (over every run of
  // three enrolled on the shared sets this lowered the fused templates' equal error rates,
  // summed, from 16.3 to 15.7 % by bozorth3 and from 9.1 to 8.5 % by our matcher).
  const auto resemblance = [&](std::size_t i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < impressions.size(); ++j) {
      if (j != i) sum += matches.score(i, j);
    }
    return sum;
  };
  const auto rank = [&](std::size_t i) {
    const FingerView& view = impressions[i].view;
    const auto size = std::count(group.begin(), group.end(), group[i]);
    return std::make_tuple(size, view.minutiae.size() >= kMinimumAlignmentPairs,
                           size == 1 ? resemblance(i) : 0.0, view.quality, view.minutiae.size());
  };
  std::size_t anchor = 0;
  for (std::size_t i = 1; i < impressions.size(); ++i) {
    if (rank(i) > rank(anchor)) anchor = i;
  }
  return anchor;
}

void alignOnAnchor(const PairwiseMatches& matches, Link least, std::size_t anchor,
                   std::vector<bool>& placed, std::vector<RigidTransform>& placements) {
  const std::size_t count = placed.size();
  placed[anchor] = true;
  for (;;) {
    std::size_t bestPairs = 0;
    std::size_t bestNew = count;
    std::size_t bestPlaced = count;
    for (std::size_t candidate = 0; candidate < count; ++candidate) {
      if (placed[candidate]) continue;
      for (std::size_t known = 0; known < count; ++known) {
        if (!placed[known] || !matches.align(known, candidate, least)) continue;
        if (matches.pairs(known, candidate) > bestPairs) {
          bestPairs = matches.pairs(known, candidate);
          bestNew = candidate;
          bestPlaced = known;
        }
      }
    }
    if (bestNew == count) return;
    placed[bestNew] = true;
    placements[bestNew] = placements[bestPlaced].after(matches.transform(bestPlaced, bestNew));
  }
}

}  // namespace qelo
