// SPDX-License-Identifier: MIT
#include "overlay.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "angles.h"
#include "image_input.h"
#include "overlay_font.h"

namespace qelo_template {
namespace {

// Paints minutia marks and a legend over an enlarged copy of a grey fingerprint image, and handles
// the files on either side. readGreyImage supplies the image; drawOverlay checks the size, copies
// the grey pixels, draws the minutiae and then the legend; writePng stores the result. Marks,
// direction lines and letters all end in RgbImage::set, whose bounds check lets the drawing
// helpers run past the edges. Later drawing overwrites earlier, so the order of the steps matters.
constexpr uint8_t kBlack[3] = {0, 0, 0};
constexpr uint8_t kWhite[3] = {255, 255, 255};
// Sizes in pixels of the original image, drawn `scale` times larger.
constexpr double kMarkRadius = 3.5;
constexpr double kDirectionLength = 11.0;
// Legend letters are drawn two output pixels a font pixel.
constexpr int kLetterScale = 2;
// Letters take 14 of the 26 rows, which leaves 6 blank rows above and below them.
constexpr int kLegendHeight = kGlyphHeight * kLetterScale + 12;

// Returns a reference to the array rather than a pointer, so that callers keep its length of 3. A
// type other than the two named ones gets the third colour.
const uint8_t (&colourOf(qelo::MinutiaType type))[3] {
  switch (type) {
    case qelo::MinutiaType::Ending:
      return kEndingColour;
    case qelo::MinutiaType::Bifurcation:
      return kBifurcationColour;
    default:
      return kOtherColour;
  }
}

void drawLine(RgbImage& image, double x0, double y0, double x1, double y1, int thickness,
              const uint8_t (&colour)[3]) {
  // Samples lie less than a pixel apart along the longer axis, so the line has no gaps. The added
  // 1 keeps the divisor above zero when both ends coincide.
  const int steps = static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
    const int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
    // Each sample stamps a square block: thickness 3 covers offsets -1 to 1, thickness 2 covers -1
    // and 0.
    for (int dy = 0; dy < thickness; ++dy) {
      for (int dx = 0; dx < thickness; ++dx)
        image.set(x + dx - thickness / 2, y + dy - thickness / 2, colour);
    }
  }
}

// Endings are rings, bifurcations square outlines, other kinds crosses.
void drawMark(RgbImage& image, double x, double y, double radius, int thickness,
              qelo::MinutiaType type) {
  const uint8_t(&colour)[3] = colourOf(type);
  if (type == qelo::MinutiaType::Ending) {
    // The ring is a polygon of 32 chords; the last ends at a full turn, where the first began.
    const int segments = 32;
    for (int i = 0; i < segments; ++i) {
      const double a0 = 2.0 * qelo::kPi * i / segments;
      const double a1 = 2.0 * qelo::kPi * (i + 1) / segments;
      drawLine(image, x + radius * std::cos(a0), y + radius * std::sin(a0),
               x + radius * std::cos(a1), y + radius * std::sin(a1), thickness, colour);
    }
  } else if (type == qelo::MinutiaType::Bifurcation) {
    const double left = x - radius, right = x + radius, top = y - radius, bottom = y + radius;
    drawLine(image, left, top, right, top, thickness, colour);
    drawLine(image, right, top, right, bottom, thickness, colour);
    drawLine(image, right, bottom, left, bottom, thickness, colour);
    drawLine(image, left, bottom, left, top, thickness, colour);
  } else {
    drawLine(image, x - radius, y - radius, x + radius, y + radius, thickness, colour);
    drawLine(image, x - radius, y + radius, x + radius, y - radius, thickness, colour);
  }
}

void drawMinutia(RgbImage& image, const qelo::Minutia& minutia, int scale) {
  // The middle of the minutia's pixel once enlarged.
  const double x = minutia.x * scale + scale / 2;
  const double y = minutia.y * scale + scale / 2;
  const double radius = kMarkRadius * scale;
  // Half of scale 1 is 0 in whole numbers, so a minimum of 1 keeps the lines visible.
  const int thickness = std::max(1, scale / 2);
  drawMark(image, x, y, radius, thickness, minutia.type);
  // Angles run counter-clockwise as displayed, with y growing downwards.
  const double length = kDirectionLength * scale;
  // Both distances count from the centre: the line starts one mark radius out, leaving a ring open
  // inside, and covers 7.5 original pixels, or 30 output pixels at scale 4. The sine is subtracted
  // because rows grow downwards.
  drawLine(image, x + radius * std::cos(minutia.angle), y - radius * std::sin(minutia.angle),
           x + length * std::cos(minutia.angle), y - length * std::sin(minutia.angle), thickness,
           colourOf(minutia.type));
}

// Writes `text` with its top left corner at (x, y); returns the x after it.
int drawText(RgbImage& image, int x, int y, std::string_view text) {
  for (char letter : text) {
    // A character without a glyph draws nothing but still advances x, so it shows as a gap.
    if (const uint8_t* rows = glyphRows(letter)) {
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          // Column 0 tests bit 4 and column 4 tests bit 0.
          if (!(rows[row] & (0x10 >> column))) continue;
          for (int dy = 0; dy < kLetterScale; ++dy) {
            for (int dx = 0; dx < kLetterScale; ++dx) {
              image.set(x + column * kLetterScale + dx, y + row * kLetterScale + dy, kBlack);
            }
          }
        }
      }
    }
    // One blank font column separates letters, so each takes 12 output pixels.
    x += (kGlyphWidth + 1) * kLetterScale;
  }
  return x;
}

// Lays the entries out from left to right with x as the running position. The first mark is
// centred at 12 and "ending" starts at 22; its six letters end at 94, so the next mark is centred
// at 108. In a narrow picture the entries past the right edge are cut off.
void drawLegend(RgbImage& image, int top, bool withOther) {
  for (int y = top; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.set(x, y, kWhite);
  }
  const int middle = top + kLegendHeight / 2;
  const int textTop = middle - kGlyphHeight * kLetterScale / 2;
  int x = 12;
  struct Entry {
    qelo::MinutiaType type;
    const char* name;
  };
  const Entry entries[] = {{qelo::MinutiaType::Ending, "ending"},
                           {qelo::MinutiaType::Bifurcation, "bifurcation"},
                           {qelo::MinutiaType::Other, "other"}};
  for (const Entry& entry : entries) {
    // Leaving the loop here works only while the other kind stays last in the list.
    if (entry.type == qelo::MinutiaType::Other && !withOther) break;
    drawMark(image, x, middle, 5.0, 2, entry.type);
    x = drawText(image, x + 10, textTop, entry.name) + 14;
  }
}

}  // namespace

void RgbImage::set(int x, int y, const uint8_t (&colour)[3]) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Widening y first makes the whole index a size_t computation, which large pictures need.
  uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
  std::copy(colour, colour + 3, pixel);
}

RgbImage drawOverlay(const GreyImage& image, const qelo::FingerView& view, int scale) {
  // Counted in double, because int products could overflow before the limit is tested. A 300 x 400
  // image at scale 4 gives 1200 x 1626, about 2 million pixels.
  const double pixels =
      double(image.width) * scale * (double(image.height) * scale + kLegendHeight);
  if (pixels > kMaximumOverlayPixels) {
    throw std::runtime_error("the overlay would have " + std::to_string(std::lround(pixels / 1e6)) +
                             " million pixels, more than 100 million; choose a smaller scale");
  }
  RgbImage picture;
  picture.width = image.width * scale;
  picture.height = image.height * scale + kLegendHeight;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 255);
  for (int y = 0; y < image.height * scale; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Whole-number division repeats each source pixel as a block: at scale 4, output columns 8
      // to 11 all read source column 2.
      const uint8_t grey =
          image.pixels[static_cast<std::size_t>(y / scale) * image.width + x / scale];
      const uint8_t colour[3] = {grey, grey, grey};
      picture.set(x, y, colour);
    }
  }
  bool withOther = false;
  for (const qelo::Minutia& minutia : view.minutiae) {
    drawMinutia(picture, minutia, scale);
    // One minutia of the other kind is enough to add its legend entry, even when its mark falls
    // outside the picture.
    withOther = withOther || minutia.type == qelo::MinutiaType::Other;
  }
  // The legend band is drawn last, so that marks near the bottom edge stop at it.
  drawLegend(picture, image.height * scale, withOther);
  return picture;
}

GreyImage readGreyImage(const std::string& path) {
  std::optional<FingerprintImage> decoded = decodeImageFile(path);
  if (!decoded) throw std::runtime_error(path + ": cannot read the image");
  GreyImage image;
  image.width = decoded->width;
  image.height = decoded->height;
  // The pixels are moved, not copied; decoded is not used for them afterwards.
  image.pixels = std::move(decoded->pixels);
  return image;
}

void writePng(const std::string& path, const RgbImage& image) {
  // The rows are packed without padding, so the stride is exactly three bytes times the width. The
  // library reports failure by returning 0.
  if (stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                     image.width * 3) == 0) {
    throw std::runtime_error(path + ": cannot write the PNG file");
  }
}

}  // namespace qelo_template
