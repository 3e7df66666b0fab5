// SPDX-License-Identifier: MIT
#pragma once
/// The few letters the overlay's legend writes, as 5 x 7 bitmaps.

#include <cstdint>

namespace qelo_template {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

/// Returns the seven rows of `letter` (bit 4 the leftmost column), or null for
/// a character the font lacks.
const uint8_t* glyphRows(char letter);

}  // namespace qelo_template
