#include "enrollment.h"

#include "fusion.h"

namespace qelo {

Enrollment::Enrollment(uint8_t fingerPosition, uint32_t expectedImages)
    : fingerPosition_(fingerPosition), expectedImages_(expectedImages) {}

bool Enrollment::add(FingerView view) {
  if (views_.size() >= expectedImages_) return false;
  views_.push_back(std::move(view));
  fused_.reset();
  return true;
}

std::optional<FingerView> Enrollment::result() const {
  if (views_.empty()) return std::nullopt;
  if (!fused_) {
    std::vector<Impression> impressions;
    impressions.reserve(views_.size());
    for (const FingerView& view : views_) impressions.push_back({view, {}});
    fused_ = fuseImpressions(impressions, fingerPosition_).view;
  }
  return fused_;
}

}  // namespace qelo
