// SPDX-License-Identifier: MIT
#include "jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image_input_test_support.h"
#include "test_support/temporary_file.h"

// After cstdio, which it needs.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

using File = test_support::OwnedFile;
using test_support::temporaryFileHolding;

Bytes jpegFile(int width, int height, int channels, const Bytes& pixels, int quality = 100) {
  File file(test_support::temporaryFile());
  EXPECT_NE(writeJpeg(file.get(), width, height, channels, pixels.data(), quality), 0);
  Bytes bytes(static_cast<std::size_t>(std::ftell(file.get())));
  std::rewind(file.get());
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  return bytes;
}

std::optional<FingerprintImage> decode(const Bytes& bytes,
                                       DecodeExtent extent = DecodeExtent::Pixels) {
  const File file = temporaryFileHolding(bytes);
  return decodeJpeg(file.get(), extent);
}

// A smooth grey ramp, across and down, as a fingerprint's grey values vary.
Bytes ramp(int width, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<unsigned char>(x * 3 + y));
  }
  return pixels;
}

int largestDifference(const Bytes& left, const Bytes& right) {
  int largest = 0;
  for (std::size_t index = 0; index < left.size(); ++index) {
    largest = std::max(largest, std::abs(int{left[index]} - int{right[index]}));
  }
  return largest;
}

TEST(JpegDecoding, ReadsGreyFilesCloseToWhatWasWritten) {
  const Bytes pixels = ramp(40, 24);
  const std::optional<FingerprintImage> image = decode(jpegFile(40, 24, 1, pixels));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 40);
  EXPECT_EQ(image->height, 24);
  ASSERT_EQ(image->pixels.size(), pixels.size());
  EXPECT_LE(largestDifference(image->pixels, pixels), 2);
}

TEST(JpegDecoding, KeepsTheRedOfColourFiles) {
  // Red follows the ramp; green and blue differ everywhere.
  const Bytes grey = ramp(32, 16);
  Bytes pixels;
  for (std::size_t index = 0; index < grey.size(); ++index) {
    pixels.insert(pixels.end(), {grey[index], static_cast<unsigned char>(255 - grey[index]),
                                 static_cast<unsigned char>(index * 37)});
  }
  const std::optional<FingerprintImage> image = decode(jpegFile(32, 16, 3, pixels));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->pixels.size(), grey.size());
  // Chroma is stored at full resolution at quality 100, so red comes back
  // nearly as written whatever green and blue do.
  EXPECT_LE(largestDifference(image->pixels, grey), 8);
}

// A flat 16 x 16 CMYK file, stored as CMYK or as YCCK, by the JPEG library's
// own encoder (which marks both as Adobe files, with inverted samples).
Bytes cmykFile(const unsigned char (&sample)[4], J_COLOR_SPACE stored) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  Bytes row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), sample, sample + 4);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// The red of CMYK as the decoder before this one gave it: cyan scaled by
// black, both as stored.
TEST(JpegDecoding, GivesTheRedOfCmykAndYcckFilesAsCyanScaledByBlack) {
  const unsigned char kSample[4] = {200, 10, 20, 128};  // 200 × 128 / 255 = 100.4
  for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
    const std::optional<FingerprintImage> image = decode(cmykFile(kSample, stored));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->pixels.size(), 256u);
    for (const unsigned char red : image->pixels) EXPECT_NEAR(red, 100, 1);
  }
}

TEST(JpegDecoding, GivesTheSizeAloneWhenAsked) {
  const std::optional<FingerprintImage> size =
      decode(jpegFile(40, 24, 1, ramp(40, 24)), DecodeExtent::SizeOnly);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 40);
  EXPECT_EQ(size->height, 24);
  EXPECT_TRUE(size->pixels.empty());
}

TEST(JpegDecoding, RefusesSidesAboveWhatTheTemplateLibraryTakes) {
  EXPECT_TRUE(decode(jpegFile(4096, 8, 1, Bytes(4096 * 8, 100))).has_value());
  EXPECT_FALSE(decode(jpegFile(4097, 8, 1, Bytes(4097 * 8, 100))).has_value());
  EXPECT_FALSE(decode(jpegFile(8, 4097, 1, Bytes(4097 * 8, 100))).has_value());
  EXPECT_FALSE(decode(jpegFile(4097, 8, 1, Bytes(4097 * 8, 100)), DecodeExtent::SizeOnly));
}

// A file cut short decodes as far as it goes; the rest is defined (the
// library fills it as if the data had ended in zeros), so the same file always
// gives the same pixels.
TEST(JpegDecoding, DecodesAFileCutShortToTheSamePixelsEveryTime) {
  Bytes file = jpegFile(64, 64, 1, ramp(64, 64));
  file.resize(file.size() / 2);
  const std::optional<FingerprintImage> first = decode(file);
  const std::optional<FingerprintImage> second = decode(file);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->pixels, second->pixels);
}

TEST(JpegDecoding, RefusesDamagedFiles) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Bytes good = jpegFile(16, 16, 1, ramp(16, 16));
  const Case kCases[] = {
      {"start-of-image marker only", {0xff, 0xd8, 0xff}},
      // Huffman table whose code counts add up past the 256 symbols a table
      // holds; the general decoder read past its table on it.
      {"Huffman table of too many codes", {0xff, 0xd8, 0xff, 0xc4, 0x0a, 0x00, 0x01, 0xaa, 0xd9}},
      {"header cut short", Bytes(good.begin(), good.begin() + 30)},
      {"no JPEG at all", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.file).has_value());
  }
}

}  // namespace
