// SPDX-License-Identifier: MIT
#include "overlay_font.h"

namespace qelo_template {
namespace {

// Holds the legend's letters as small bitmaps and looks them up by character. Each glyph pairs a
// letter with seven rows, top first, and glyphRows scans the table for it. The caller tests the
// row bits itself.
struct Glyph {
  char letter;
  uint8_t rows[kGlyphHeight];
};

// Covers exactly the letters of "ending", "bifurcation" and "other"; a new legend word may need
// more glyphs, or its letters come out blank. A row such as 0b10110 sets columns 0, 2 and 3.
constexpr Glyph kGlyphs[] = {
    {'a', {0b00000, 0b00000, 0b01110, 0b00001, 0b01111, 0b10001, 0b01111}},
    {'b', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b11110}},
    {'c', {0b00000, 0b00000, 0b01110, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'d', {0b00001, 0b00001, 0b01101, 0b10011, 0b10001, 0b10001, 0b01111}},
    {'e', {0b00000, 0b00000, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
    {'f', {0b00110, 0b01001, 0b01000, 0b11100, 0b01000, 0b01000, 0b01000}},
    {'g', {0b00000, 0b01111, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
    {'h', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
    {'i', {0b00100, 0b00000, 0b01100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'n', {0b00000, 0b00000, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
    {'o', {0b00000, 0b00000, 0b01110, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'r', {0b00000, 0b00000, 0b10110, 0b11001, 0b10000, 0b10000, 0b10000}},
    {'t', {0b01000, 0b01000, 0b11100, 0b01000, 0b01000, 0b01001, 0b00110}},
    {'u', {0b00000, 0b00000, 0b10001, 0b10001, 0b10001, 0b10011, 0b01101}},
};

}  // namespace

const uint8_t* glyphRows(char letter) {
  for (const Glyph& glyph : kGlyphs) {
    // Points into the constant table, so the caller can keep the pointer and must not free it.
    if (glyph.letter == letter) return glyph.rows;
  }
  return nullptr;
}

}  // namespace qelo_template
