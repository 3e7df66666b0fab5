// SPDX-License-Identifier: MIT
#include "ridge_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelo {
namespace {

constexpr int kSide = 80;
constexpr float kStrong = 1000.0f;
constexpr float kFaint = 50.0f;

struct Pixel {
  int x;
  int y;
};

// Horizontal ridges at rows 20 and 28, joined by a vertical line at column 40,
// over a field of horizontal ridges; the response is strong on the whole
// skeleton except where a case makes it faint.
struct Drawing {
  Drawing() : skeleton(kSide, kSide) {
    response.width = kSide;
    response.height = kSide;
    response.values.assign(static_cast<std::size_t>(kSide) * kSide, 0.0f);
    for (int x = 0; x < kSide; ++x) {
      set(x, 20, kStrong);
      set(x, 28, kStrong);
    }
    for (int y = 21; y < 28; ++y) set(40, y, kStrong);
    const int blocks = blocksFor(kSide);
    field.cos2 = Grid<float>(blocks, blocks, 1.0f);
    field.sin2 = Grid<float>(blocks, blocks, 0.0f);
    field.coherence = Grid<float>(blocks, blocks, 0.9f);
    interior = Grid<uint8_t>(blocks, blocks, 1);
  }
  void set(int x, int y, float value) {
    skeleton.values[static_cast<std::size_t>(skeleton.index(x, y))] = 1;
    response.values[static_cast<std::size_t>(y) * kSide + x] = value;
  }
  int setPixels(const std::vector<Pixel>& pixels) const {
    int count = 0;
    for (const Pixel& pixel : pixels) count += skeleton.at(pixel.x, pixel.y);
    return count;
  }

  BinaryImage skeleton;
  RidgeResponse response;
  OrientationField field;
  Grid<uint8_t> interior;
};

std::vector<Pixel> link() {
  std::vector<Pixel> pixels;
  for (int y = 21; y < 28; ++y) pixels.push_back({40, y});
  return pixels;
}

// The link's middle, where it crosses the valley.
std::vector<Pixel> linkMiddle() { return {{40, 23}, {40, 24}, {40, 25}}; }

std::vector<Pixel> alongUpperRidge() {
  std::vector<Pixel> pixels;
  for (int x = 10; x < 13; ++x) pixels.push_back({x, 20});
  return pixels;
}

struct Case {
  std::string name;
  std::vector<Pixel> faint;
  bool everywhereFaint;
  std::vector<Pixel> checked;
  bool cut;
};

TEST(WeakRidgeBreaks, CutsOnlyFaintStretchesAcrossTheFlow) {
  const std::vector<Case> cases = {
      {"faint middle of a line across the flow", linkMiddle(), false, linkMiddle(), true},
      // Faint all along, the line is more likely a faint ridge than a link.
      {"line across the flow faint all along", link(), false, link(), false},
      {"strong line across the flow", {}, false, link(), false},
      {"faint stretch along a ridge", alongUpperRidge(), false, alongUpperRidge(), false},
      // Faintness is relative to the skeleton about it, not a fixed level.
      {"line across a uniformly faint print", {}, true, link(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    for (float& value : drawing.response.values) {
      if (c.everywhereFaint && value != 0.0f) value = kFaint;
    }
    for (const Pixel& pixel : c.faint) drawing.set(pixel.x, pixel.y, kFaint);
    breakWeakRidges(drawing.skeleton, drawing.response, drawing.field, drawing.interior);
    const int expected = c.cut ? 0 : static_cast<int>(c.checked.size());
    EXPECT_EQ(drawing.setPixels(c.checked), expected);
    // The ridges the line joins stay whole.
    int ridgePixels = 0;
    for (int x = 0; x < kSide; ++x) ridgePixels += drawing.skeleton.at(x, 28);
    EXPECT_EQ(ridgePixels, kSide);
  }
}

// A stub hanging from the upper ridge at column 60: a faint stretch across the
// flow (rows 21-23) and below it a strong piece of `pieceLength` pixels.
TEST(WeakRidgeBreaks, CutsNoStretchThatWouldLeaveACrumb) {
  const struct {
    int pieceLength;
    bool cut;
  } cases[] = {{1, false}, {2, false}, {3, true}};
  const std::vector<Pixel> stretch = {{60, 21}, {60, 22}, {60, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieceLength);
    Drawing drawing;
    for (const Pixel& pixel : stretch) drawing.set(pixel.x, pixel.y, kFaint);
    std::vector<Pixel> piece;
    for (int y = 24; y < 24 + c.pieceLength; ++y) piece.push_back({60, y});
    for (const Pixel& pixel : piece) drawing.set(pixel.x, pixel.y, kStrong);
    breakWeakRidges(drawing.skeleton, drawing.response, drawing.field, drawing.interior);
    EXPECT_EQ(drawing.setPixels(stretch), c.cut ? 0 : 3);
    EXPECT_EQ(drawing.setPixels(piece), c.pieceLength);
  }
}

// The link's faint middle starts in block (5, 2); a block outside the interior
// a block away from it keeps the link whole.
TEST(WeakRidgeBreaks, CutsNothingNearTheOutline) {
  const struct {
    std::string name;
    int column;
    int row;
    bool cut;
  } cases[] = {
      {"outline beside the stretch", 6, 1, false},
      {"outline two blocks away", 7, 2, true},
      {"outline farther away", 9, 9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    for (const Pixel& pixel : linkMiddle()) drawing.set(pixel.x, pixel.y, kFaint);
    drawing.interior.at(c.column, c.row) = 0;
    breakWeakRidges(drawing.skeleton, drawing.response, drawing.field, drawing.interior);
    EXPECT_EQ(drawing.setPixels(linkMiddle()), c.cut ? 0 : 3);
  }
}

}  // namespace
}  // namespace qelo
