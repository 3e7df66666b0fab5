// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "coarse_field.h"
#include "minutia.h"

namespace qelo {

/// Smallest and largest image side the extractor accepts, in pixels.
constexpr int kMinimumImageSide = 64;
constexpr int kMaximumImageSide = 4096;

/// True when `pixels` is not null and both sides lie in
/// [kMinimumImageSide, kMaximumImageSide].
bool isAcceptableImage(const uint8_t* pixels, int width, int height);

/// Extracts the minutiae of a grey fingerprint image (width x height bytes,
/// rows top first, dark ridges, about 500 dpi). The view has the image size,
/// finger position 0, impression type 0 (live-scan plain), a finger quality
/// 0 to 100 and the minutiae in image row order; an image without ridges gives
/// no minutiae. The same image always gives the same view. An image that
/// isAcceptableImage rejects gives an empty view of size 0 x 0. Safe to call
/// from several threads at once.
FingerView extractMinutiae(const uint8_t* pixels, int width, int height);

/// An impression as enrollment keeps it: its minutiae and the coarse summary
/// of its ridge field and finger area.
struct Extraction {
  FingerView view;
  CoarseField field;
};

/// The view extractMinutiae gives and, from the same pass, the coarse field
/// (empty for an image without a finger area or one isAcceptableImage rejects).
/// Safe to call from several threads at once.
Extraction extractMinutiaeAndField(const uint8_t* pixels, int width, int height);

}  // namespace qelo
