// SPDX-License-Identifier: MIT
#include "overlay.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include "test_records.h"

namespace qelo_template {
namespace {

// Draws overlays on evenly grey images and reads single pixels back, so that any colour other than
// the fill must come from a mark, a line or the legend. The helpers build the image and turn
// pixels and colour constants into vectors that the checks can compare and print. Further checks
// cover minutiae outside the image, the size limit and the file functions, with a PNG read back
// and compared byte for byte.
GreyImage greyImage(int width, int height, uint8_t value) {
  return {width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

// The point must lie inside the picture, since the index is not checked.
std::vector<uint8_t> pixelAt(const RgbImage& image, int x, int y) {
  const uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return {pixel[0], pixel[1], pixel[2]};
}

std::vector<uint8_t> colour(const uint8_t (&rgb)[3]) { return {rgb[0], rgb[1], rgb[2]}; }

TEST(Overlay, EnlargesTheImageAndAddsALegendBand) {
  const RgbImage picture = drawOverlay(greyImage(100, 80, 128), qelo::FingerView{}, 3);
  EXPECT_EQ(picture.width, 300);
  EXPECT_GT(picture.height, 240);
  EXPECT_EQ(pixelAt(picture, 150, 120), std::vector<uint8_t>({128, 128, 128}));
  // The last pixel of the enlarged image, 100 * 3 - 1 by 80 * 3 - 1; the legend band starts one
  // row below.
  EXPECT_EQ(pixelAt(picture, 299, 239), std::vector<uint8_t>({128, 128, 128}));
  EXPECT_EQ(pixelAt(picture, 299, picture.height - 1), std::vector<uint8_t>({255, 255, 255}));
}

TEST(Overlay, DrawsKindsInTheirColoursWithDirectionLines) {
  qelo::FingerView view;
  // An ending pointing right (+x), a bifurcation pointing up (angle 90°, y down).
  view.minutiae = {{20, 20, 0.0, qelo::MinutiaType::Ending, 50},
                   {60, 50, qelo::decodeAngle(64), qelo::MinutiaType::Bifurcation, 50}};
  const RgbImage picture = drawOverlay(greyImage(100, 80, 128), view, 1);
  // Centres stay unmarked; rings and squares lie 3.5 pixels out, lines reach 11.
  EXPECT_EQ(pixelAt(picture, 20, 20), std::vector<uint8_t>({128, 128, 128}));
  // Nine pixels from the centre lies beyond the ring and within the line's reach, so only the
  // direction line can colour it.
  EXPECT_EQ(pixelAt(picture, 29, 20), colour(kEndingColour));
  // Nine pixels below the ending, where a line turned by a quarter would show.
  EXPECT_EQ(pixelAt(picture, 20, 29), std::vector<uint8_t>({128, 128, 128}));
  // Up means a smaller y: the line runs from 50 towards 39 and passes 41. The next check would
  // catch a flipped sign.
  EXPECT_EQ(pixelAt(picture, 60, 41), colour(kBifurcationColour));
  EXPECT_EQ(pixelAt(picture, 60, 59), std::vector<uint8_t>({128, 128, 128}));
}

TEST(Overlay, CutsOffMinutiaeBeyondTheImage) {
  qelo::FingerView view;
  view.minutiae = {{5000, 5000, 0.0, qelo::MinutiaType::Ending, 50},
                   {-3, 2, 1.0, qelo::MinutiaType::Other, 50}};
  // Drawing has to finish without writing outside the pixels; the width only confirms that a
  // picture came back.
  const RgbImage picture = drawOverlay(greyImage(64, 64, 0), view, 2);
  EXPECT_EQ(picture.width, 128);
}

TEST(Overlay, RefusesPicturesLargerThanItsLimit) {
  // 12000 x 12000 image pixels are already 144 million, before the legend is added.
  EXPECT_THROW(drawOverlay(greyImage(4000, 4000, 0), qelo::FingerView{}, 3), std::runtime_error);
}

TEST(Overlay, WritesAPngOfThePicture) {
  const RgbImage picture = drawOverlay(greyImage(40, 30, 90), testView(1, 5), 2);
  const std::string path = ::testing::TempDir() + "overlay.png";
  writePng(path, picture);
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
  // Stops the test here, because the lines below read through the pointer.
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, picture.width);
  EXPECT_EQ(height, picture.height);
  EXPECT_EQ(channels, 3);
  // PNG is lossless, so every byte must come back unchanged.
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + picture.pixels.size()), picture.pixels);
  stbi_image_free(pixels);
  EXPECT_THROW(writePng(::testing::TempDir() + "no-such-folder/x.png", picture),
               std::runtime_error);
  EXPECT_THROW(readGreyImage(::testing::TempDir() + "no-such-image.png"), std::runtime_error);
}

}  // namespace
}  // namespace qelo_template
