// SPDX-License-Identifier: MIT
#include "enrollment.h"

#include <algorithm>

#include "fusion.h"
#include "iso_record.h"

namespace qelo {

Enrollment::Enrollment(uint8_t fingerPosition, uint32_t expectedImages)
    : fingerPosition_(fingerPosition), expectedImages_(expectedImages) {}

bool Enrollment::add(FingerView view, CoarseField field) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (views_.size() >= expectedImages_) return false;
  }
  // An impression takes part with at most the minutiae its own record could
  // hold, the best by quality: a noisy image can yield thousands, and fusion
  // compares every pair of impressions.
  if (view.minutiae.size() > kMaximumRecordMinutiae) {
    std::stable_sort(view.minutiae.begin(), view.minutiae.end(),
                     [](const Minutia& a, const Minutia& b) { return a.quality > b.quality; });
    view.minutiae.resize(kMaximumRecordMinutiae);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have filled the enrollment meanwhile.
  if (views_.size() >= expectedImages_) return false;
  views_.push_back(std::move(view));
  fields_.push_back(std::move(field));
  fused_.reset();
  return true;
}

uint32_t Enrollment::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(views_.size());
}

std::optional<FingerView> Enrollment::result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (views_.empty()) return std::nullopt;
  if (!fused_) {
    std::vector<Impression> impressions;
    impressions.reserve(views_.size());
    for (std::size_t i = 0; i < views_.size(); ++i) {
      impressions.push_back({views_[i], {}, fields_[i]});
    }
    fused_ = fuseImpressions(impressions, fingerPosition_).view;
  }
  return fused_;
}

}  // namespace qelo
