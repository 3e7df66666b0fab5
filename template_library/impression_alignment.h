// SPDX-License-Identifier: MIT
#pragma once
/// Alignment of several impressions of one finger: every pair compared once,
/// an anchor chosen, and the others placed in its frame, each through the
/// strongest comparison with an impression already placed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "coarse_field.h"
#include "matcher.h"
#include "minutia.h"
#include "skin_stretch.h"

namespace qelo {

/// One impression taken into a fusion: its minutiae, where known the outline
/// of the finger area it shows (a polygon in its own pixel frame) and the
/// coarse summary of its ridge field. Without an outline the area is taken as
/// the hull of its minutiae.
struct Impression {
  FingerView view;
  std::vector<PlanePoint> outline;
  CoarseField field;
};

/// Whether `match`, a comparison of two impressions by `matchViews`, shows them to be
/// of one finger surely enough to place one on the other: enough agreeing minutiae
/// with a score that different fingers do not reach.
bool alignsForFusion(const MatchResult& match);

/// The same for impressions whose coarse fields are known: besides what the
/// minutiae show alone, a weaker comparison still aligns where the ridge
/// directions of the two fields agree throughout a large common finger area.
/// `match` carries `second` onto `first`.
bool alignsForFusion(const MatchResult& match, const CoarseField& first, const CoarseField& second);

/// Minutiae of two impressions that agree once one is placed on the other and follows
/// the skin's stretch between them, and the score of that agreement: pairs squared
/// over the product of the minutiae counts.
struct StretchedPairing {
  std::size_t pairs = 0;
  double score = 0.0;
};

/// Places `second` on `first` by `secondOntoFirst`, follows the stretch as fusion does,
/// and pairs the minutiae one to one as closely as the matcher does.
StretchedPairing pairAfterStretch(const FingerView& first, const FingerView& second,
                                  const RigidTransform& secondOntoFirst);

/// How surely a comparison places one impression on another.
enum class Link : uint8_t { None, ConfirmedByField, Sure };

/// Every pair of impressions compared once, and how surely each comparison
/// places one impression of the pair on the other.
class PairwiseMatches {
 public:
  explicit PairwiseMatches(const std::vector<Impression>& impressions);

  /// Minutiae paired between impressions `a` and `b`.
  std::size_t pairs(std::size_t a, std::size_t b) const { return between(a, b).pairs.size(); }

  /// The score of the comparison of impressions `a` and `b`.
  double score(std::size_t a, std::size_t b) const { return between(a, b).score; }

  /// Whether `a` and `b` are linked at least as surely as `least`.
  bool align(std::size_t a, std::size_t b, Link least) const {
    const Link link = a < b ? links_[a * count_ + b] : links_[b * count_ + a];
    return link != Link::None && link >= least;
  }

  /// The transform carrying the frame of impression `moved` onto that of `onto`.
  RigidTransform transform(std::size_t onto, std::size_t moved) const {
    return onto < moved ? matches_[onto * count_ + moved].transform
                        : matches_[moved * count_ + onto].transform.inverse();
  }

 private:
  // The comparison of the pair, carrying the later impression onto the earlier.
  const MatchResult& between(std::size_t a, std::size_t b) const {
    return a < b ? matches_[a * count_ + b] : matches_[b * count_ + a];
  }

  std::size_t count_;
  std::vector<MatchResult> matches_;
  std::vector<Link> links_;
};

/// The impression the others are aligned on: of those in the largest group that
/// chains of sure links join, the one of best quality, or where no two impressions
/// align, the one whose scores against the others sum highest; an impression with
/// too few minutiae to align others on comes last. `impressions` is not empty.
std::size_t chooseAnchor(const std::vector<Impression>& impressions,
                         const PairwiseMatches& matches);

/// Places impressions on `anchor` one at a time, each time the unplaced impression
/// that agrees best with a placed one by a link at least as sure as `least`, so every
/// placement rests on the strongest link. `placed` and `placements` hold an entry per
/// impression; those already placed stay, and the placements map into the anchor's
/// frame through the placed impression's own placement.
void alignOnAnchor(const PairwiseMatches& matches, Link least, std::size_t anchor,
                   std::vector<bool>& placed, std::vector<RigidTransform>& placements);

}  // namespace qelo
