// SPDX-License-Identifier: MIT
#pragma once
/// Fusion of several impressions of one finger into one finger view: the
/// impressions are aligned on one of them, the anchor, and follow the local
/// stretch between them and it; corresponding minutiae are merged. A minutia
/// seen by one impression only stays where no other impression shows its place,
/// or where it is the anchor's and no two others show its place.

#include <cstdint>
#include <vector>

#include "impression_alignment.h"
#include "matcher.h"
#include "minutia.h"

namespace qelo {

/// The outcome of `fuseImpressions`.
struct FusionResult {
  /// The fused view. Its frame holds every minutia at coordinates >= 0.
  FingerView view;
  /// Index of the impression the others were aligned on.
  std::size_t anchor = 0;
  /// Per impression: whether it was aligned and contributed.
  std::vector<bool> contributed;
  /// Per impression: the transform carrying its pixel frame into the frame of
  /// `view` (meaningful only where `contributed`).
  std::vector<RigidTransform> placements;
};

/// Fuses `impressions` of one finger into one view carrying `fingerPosition`.
/// The impression of best quality among those that align surely is the anchor;
/// an impression that cannot be aligned with those already aligned is left out,
/// and of more than 16 impressions only the 16 of best quality take part. An
/// impression that aligns only with the ridge fields' confirmation adds minutiae
/// only where no surely aligned impression shows the finger. No impressions give
/// an empty 0 x 0 view.
FusionResult fuseImpressions(const std::vector<Impression>& impressions, uint8_t fingerPosition);

}  // namespace qelo
