#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "minutia.h"

namespace qelo {

/// Index of the impression whose minutiae are the most reliable: the highest
/// finger quality times minutiae count (the first of equals); 0 for an empty list.
std::size_t bestImpression(const std::vector<FingerView>& views);

/// The impressions of one finger gathered for one template. Holds only the
/// extracted minutiae of each image, never its pixels, and at most the number
/// of images announced at the start. Not thread-safe by itself.
class Enrollment {
 public:
  /// Starts an enrollment of `expectedImages` (at least 1) images of the finger at `fingerPosition`.
  Enrollment(uint8_t fingerPosition, uint32_t expectedImages);

  /// Takes one more impression; false (and nothing kept) once the announced
  /// number of images has been taken in.
  bool add(FingerView view);

  /// Number of impressions taken in.
  uint32_t count() const { return static_cast<uint32_t>(views_.size()); }

  /// The finger view for the template: the best impression, tagged with the
  /// finger position; nothing before the first impression.
  std::optional<FingerView> result() const;

 private:
  uint8_t fingerPosition_;
  uint32_t expectedImages_;
  std::vector<FingerView> views_;
};

}  // namespace qelo
