// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "coarse_field.h"
#include "minutia.h"

namespace qelo {

/// The impressions of one finger gathered for one template. Holds only the
/// extracted minutiae of each image and the coarse summary of its ridge field,
/// never its pixels, and at most the number of images announced at the start.
/// Its calls may come from several threads at once; each waits for the others
/// on the same enrollment.
class Enrollment {
 public:
  /// Starts an enrollment of `expectedImages` (at least 1) images of the finger at
  /// `fingerPosition`.
  Enrollment(uint8_t fingerPosition, uint32_t expectedImages);

  /// Takes one more impression with the coarse field of its image (empty
  /// where unknown); false (and nothing kept) once the announced number of
  /// images has been taken in.
  bool add(FingerView view, CoarseField field = {});

  /// Number of impressions taken in.
  uint32_t count() const;

  /// The finger view for the template: the impressions fused into one (see
  /// fuseImpressions), tagged with the finger position; nothing before the
  /// first impression. Impressions that do not align are left out of it but
  /// still count.
  std::optional<FingerView> result() const;

 private:
  mutable std::mutex mutex_;
  uint8_t fingerPosition_;
  uint32_t expectedImages_;
  std::vector<FingerView> views_;
  std::vector<CoarseField> fields_;
  // The two calls of the template's size and bytes ask for the same fusion.
  mutable std::optional<FingerView> fused_;
};

}  // namespace qelo
