#include "enrollment.h"

namespace qelo {

std::size_t bestImpression(const std::vector<FingerView>& views) {
  std::size_t best = 0;
  double bestScore = -1.0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    double score = static_cast<double>(views[i].quality) * static_cast<double>(views[i].minutiae.size());
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

Enrollment::Enrollment(uint8_t fingerPosition, uint32_t expectedImages)
    : fingerPosition_(fingerPosition), expectedImages_(expectedImages) {}

bool Enrollment::add(FingerView view) {
  if (views_.size() >= expectedImages_) return false;
  views_.push_back(std::move(view));
  return true;
}

std::optional<FingerView> Enrollment::result() const {
  if (views_.empty()) return std::nullopt;
  FingerView view = views_[bestImpression(views_)];
  view.fingerPosition = fingerPosition_;
  return view;
}

}  // namespace qelo
