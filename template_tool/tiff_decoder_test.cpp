// SPDX-License-Identifier: MIT
// TIFF files as qelo-cli reads them, written for each case by the TIFF
// library itself.
#include "tiff_decoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "image_input.h"

namespace {

namespace fs = std::filesystem;

// One TIFF image to write: its samples row by row, pixel by pixel (plane by
// plane when the planes are stored apart).
struct TiffImage {
  TiffImage(std::uint32_t width_, std::uint32_t height_, std::uint16_t bits_,
            std::uint16_t samplesPerPixel_, std::uint16_t photometric_,
            std::vector<std::uint32_t> samples_)
      : width(width_),
        height(height_),
        bits(bits_),
        samplesPerPixel(samplesPerPixel_),
        photometric(photometric_),
        samples(std::move(samples_)) {}
  TiffImage& compressed(std::uint16_t scheme) {
    compression = scheme;
    return *this;
  }
  TiffImage& planesApart() {
    planar = PLANARCONFIG_SEPARATE;
    return *this;
  }
  TiffImage& formatted(std::uint16_t format) {
    sampleFormat = format;
    return *this;
  }
  TiffImage& bigEndianFile() {
    bigEndian = true;
    return *this;
  }
  TiffImage& inTiles(std::uint32_t side) {
    tileSide = side;
    return *this;
  }
  TiffImage& withPalette(std::vector<std::uint16_t> red) {
    redOfPalette = std::move(red);
    return *this;
  }

  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t bits;
  std::uint16_t samplesPerPixel;
  std::uint16_t photometric;
  std::vector<std::uint32_t> samples;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  bool bigEndian = false;
  std::uint32_t tileSide = 0;  // 0: strips of two rows
  std::vector<std::uint16_t> redOfPalette;
};

// Packs `count` samples from `values` as the file holds them: 16 and 32 bits
// in the machine's order (the library swaps them for a file of the other
// order), fewer bits packed from the high bit of each byte.
std::vector<unsigned char> pack(const std::uint32_t* values, std::size_t count, int bits) {
  std::vector<unsigned char> bytes((count * static_cast<std::size_t>(bits) + 7) / 8);
  for (std::size_t index = 0; index < count; ++index) {
    if (bits == 32) {
      std::memcpy(bytes.data() + 4 * index, &values[index], sizeof values[index]);
    } else if (bits == 16) {
      const auto wide = static_cast<std::uint16_t>(values[index]);
      std::memcpy(bytes.data() + 2 * index, &wide, sizeof wide);
    } else {
      const std::size_t bit = index * static_cast<std::size_t>(bits);
      bytes[bit / 8] |= static_cast<unsigned char>(values[index] << (8 - bits - bit % 8));
    }
  }
  return bytes;
}

void setFields(TIFF* tiff, const TiffImage& image) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, image.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, image.planar);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, image.sampleFormat);
  if (image.samplesPerPixel == 2) {
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  if (!image.redOfPalette.empty()) {
    const std::vector<std::uint16_t> zeros(image.redOfPalette.size());
    TIFFSetField(tiff, TIFFTAG_COLORMAP, image.redOfPalette.data(), zeros.data(), zeros.data());
  }
  if (image.tileSide != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, image.tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, image.tileSide);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2U);
  }
}

// The tiles of a one-plane image, each `side` x `side`, padded with zeros.
bool writeTiles(TIFF* tiff, const TiffImage& image) {
  const std::uint32_t side = image.tileSide;
  const std::size_t pixelSamples = image.samplesPerPixel;
  for (std::uint32_t top = 0; top < image.height; top += side) {
    for (std::uint32_t left = 0; left < image.width; left += side) {
      std::vector<std::uint32_t> values(std::size_t{side} * side * pixelSamples);
      for (std::uint32_t y = top; y < std::min(top + side, image.height); ++y) {
        for (std::uint32_t x = left; x < std::min(left + side, image.width); ++x) {
          for (std::size_t s = 0; s < pixelSamples; ++s) {
            values[((y - top) * side + (x - left)) * pixelSamples + s] =
                image.samples[(std::size_t{y} * image.width + x) * pixelSamples + s];
          }
        }
      }
      std::vector<unsigned char> tile = pack(values.data(), values.size(), image.bits);
      if (TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) < 0) return false;
    }
  }
  return true;
}

bool writeRows(TIFF* tiff, const TiffImage& image) {
  const bool apart = image.planar == PLANARCONFIG_SEPARATE;
  const std::size_t rowSamples = image.width * (apart ? 1U : image.samplesPerPixel);
  const std::uint16_t planes = apart ? image.samplesPerPixel : 1;
  for (std::uint16_t plane = 0; plane < planes; ++plane) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const std::size_t first = (std::size_t{plane} * image.height + y) * rowSamples;
      std::vector<unsigned char> row = pack(&image.samples[first], rowSamples, image.bits);
      if (TIFFWriteScanline(tiff, row.data(), y, plane) < 0) return false;
    }
  }
  return true;
}

// Writes `pages` as the pages of one TIFF file at `path`.
void writeTiff(const fs::path& path, const std::vector<TiffImage>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), pages.front().bigEndian ? "wb" : "wl");
  ASSERT_NE(tiff, nullptr);
  for (const TiffImage& image : pages) {
    setFields(tiff, image);
    EXPECT_TRUE(image.tileSide != 0 ? writeTiles(tiff, image) : writeRows(tiff, image));
    EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

class TiffFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tiff_decoder_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

std::vector<std::uint32_t> counting(std::size_t count, std::uint32_t step, std::uint32_t modulo) {
  std::vector<std::uint32_t> values(count);
  for (std::size_t index = 0; index < count; ++index) {
    values[index] = static_cast<std::uint32_t>(index * step % modulo);
  }
  return values;
}

std::vector<unsigned char> grey(const std::vector<std::uint32_t>& values, int shift) {
  std::vector<unsigned char> result;
  for (std::uint32_t value : values) result.push_back(static_cast<unsigned char>(value >> shift));
  return result;
}

struct KindCase {
  const char* name;
  TiffImage image;
  std::vector<unsigned char> expected;
};

std::vector<KindCase> kindCases() {
  const std::vector<std::uint32_t> bytes = counting(5 * 3, 17, 256);
  const std::vector<std::uint32_t> words = counting(5 * 3, 4099, 65536);
  std::vector<unsigned char> inverted = grey(bytes, 0);
  for (unsigned char& value : inverted) value = static_cast<unsigned char>(255 - value);
  std::vector<std::uint32_t> rgb;
  for (std::uint32_t value : bytes) rgb.insert(rgb.end(), {value, 7, 200});
  std::vector<std::uint32_t> planes = words;  // red, then green and blue
  planes.resize(3 * words.size(), 0x4242);
  std::vector<std::uint32_t> greyAndAlpha;
  for (std::uint32_t value : bytes) greyAndAlpha.insert(greyAndAlpha.end(), {value, 0});
  std::vector<std::uint16_t> palette(256);
  for (std::size_t index = 0; index < palette.size(); ++index) {
    palette[index] = static_cast<std::uint16_t>((255 - index) * 257);
  }
  std::vector<unsigned char> fromPalette;
  for (std::uint32_t value : bytes) fromPalette.push_back(static_cast<unsigned char>(255 - value));
  std::vector<std::uint16_t> eightBitPalette(256);
  for (std::size_t index = 0; index < palette.size(); ++index) {
    eightBitPalette[index] = static_cast<std::uint16_t>(255 - index);
  }
  const std::vector<std::uint32_t> large = counting(20 * 18, 7, 256);
  const TiffImage greyBytes(5, 3, 8, 1, PHOTOMETRIC_MINISBLACK, bytes);
  const TiffImage greyWords(5, 3, 16, 1, PHOTOMETRIC_MINISBLACK, words);

  return {
      {"8-bit grey", greyBytes, grey(bytes, 0)},
      {"8-bit grey, LZW", TiffImage(greyBytes).compressed(COMPRESSION_LZW), grey(bytes, 0)},
      {"8-bit grey, Deflate", TiffImage(greyBytes).compressed(COMPRESSION_ADOBE_DEFLATE),
       grey(bytes, 0)},
      {"8-bit grey, PackBits", TiffImage(greyBytes).compressed(COMPRESSION_PACKBITS),
       grey(bytes, 0)},
      {"16-bit grey: high byte", greyWords, grey(words, 8)},
      {"16-bit grey, big-endian, LZW",
       TiffImage(greyWords).compressed(COMPRESSION_LZW).bigEndianFile(), grey(words, 8)},
      {"8-bit min-is-white: turned round", TiffImage(5, 3, 8, 1, PHOTOMETRIC_MINISWHITE, bytes),
       inverted},
      {"1-bit min-is-white",
       TiffImage(5, 1, 1, 1, PHOTOMETRIC_MINISWHITE, {0, 1, 1, 0, 1}),
       {255, 0, 0, 255, 0}},
      {"4-bit grey: scaled",
       TiffImage(4, 1, 4, 1, PHOTOMETRIC_MINISBLACK, {0, 1, 8, 15}),
       {0, 17, 136, 255}},
      {"grey and alpha: alpha ignored", TiffImage(5, 3, 8, 2, PHOTOMETRIC_MINISBLACK, greyAndAlpha),
       grey(bytes, 0)},
      {"8-bit palette: red entry",
       TiffImage(5, 3, 8, 1, PHOTOMETRIC_PALETTE, bytes).withPalette(palette), fromPalette},
      {"8-bit palette of 8-bit entries",
       TiffImage(5, 3, 8, 1, PHOTOMETRIC_PALETTE, bytes).withPalette(eightBitPalette), fromPalette},
      {"8-bit RGB: red", TiffImage(5, 3, 8, 3, PHOTOMETRIC_RGB, rgb).compressed(COMPRESSION_LZW),
       grey(bytes, 0)},
      {"16-bit RGB, planes apart: red's high byte",
       TiffImage(5, 3, 16, 3, PHOTOMETRIC_RGB, planes).planesApart(), grey(words, 8)},
      {"8-bit grey in 16 x 16 tiles",
       TiffImage(20, 18, 8, 1, PHOTOMETRIC_MINISBLACK, large)
           .compressed(COMPRESSION_LZW)
           .inTiles(16),
       grey(large, 0)},
  };
}

TEST_F(TiffFiles, ReadsEachKindAsGrey) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = directory_ / "kind.tif";
    writeTiff(path, {c.image});
    const std::optional<FingerprintImage> size = decodeImageFile(path, DecodeExtent::SizeOnly);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, static_cast<int32_t>(c.image.width));
    EXPECT_EQ(size->height, static_cast<int32_t>(c.image.height));
    const FingerprintImage image = readImage(path);
    EXPECT_EQ(image.width, static_cast<int32_t>(c.image.width));
    EXPECT_EQ(image.height, static_cast<int32_t>(c.image.height));
    EXPECT_EQ(image.pixels, c.expected);
  }
}

TEST_F(TiffFiles, ReadsTheFirstPageOnly) {
  const fs::path path = directory_ / "pages.tif";
  writeTiff(path, {TiffImage(2, 1, 8, 1, PHOTOMETRIC_MINISBLACK, {10, 20}),
                   TiffImage(3, 1, 8, 1, PHOTOMETRIC_MINISBLACK, {30, 40, 50})});
  EXPECT_EQ(readImage(path).pixels, (std::vector<unsigned char>{10, 20}));
}

std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the tool cannot read gives its usual failure line, and the library
// prints nothing of its own.
TEST_F(TiffFiles, RefusesWhatItCannotReadWithTheUsualLineAlone) {
  const fs::path whole = directory_ / "whole.tif";
  writeTiff(whole, {TiffImage(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, counting(64 * 64, 13, 251))
                        .compressed(COMPRESSION_LZW)});
  const std::string lzw = contentOf(whole);  // image data first, the directory last
  std::string damaged = lzw;
  damaged.replace(8, 200, 200, '\xff');
  struct Case {
    const char* name;
    std::optional<TiffImage> image;  // written when there is one
    std::string content;
  };
  const Case kCases[] = {
      {"wider than the library takes",
       TiffImage(4097, 1, 8, 1, PHOTOMETRIC_MINISBLACK, std::vector<std::uint32_t>(4097, 1)), ""},
      {"32-bit float samples",
       TiffImage(1, 1, 32, 1, PHOTOMETRIC_MINISBLACK, {0}).formatted(SAMPLEFORMAT_IEEEFP), ""},
      {"CMYK", TiffImage(1, 1, 8, 4, PHOTOMETRIC_SEPARATED, {1, 2, 3, 4}), ""},
      {"LZW data damaged", std::nullopt, damaged},
      {"directory cut short", std::nullopt, lzw.substr(0, lzw.size() - 20)},
      {"image data alone", std::nullopt, lzw.substr(0, lzw.size() / 3)},
      {"header alone", std::nullopt, std::string("II*\0", 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = directory_ / "refused.tif";
    if (c.image) {
      writeTiff(path, {*c.image});
    } else {
      std::ofstream(path, std::ios::binary) << c.content;
    }
    testing::internal::CaptureStderr();
    std::string message = "no exception";
    try {
      readImage(path);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(message, "Failed to read an image from file: " + path.string());
  }
}

// The side is refused from the directory, before the pixels would be
// allocated: this file's one row of data is all it holds of 40000 x 40000.
TEST_F(TiffFiles, RefusesALargeImageFromItsDirectory) {
  const fs::path path = directory_ / "large.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "wl");
  ASSERT_NE(tiff, nullptr);
  setFields(tiff, TiffImage(40000, 40000, 8, 1, PHOTOMETRIC_MINISBLACK, {}));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1U);
  const std::vector<unsigned char> row(40000, 7);
  ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, const_cast<unsigned char*>(row.data()), 40000), 0);
  TIFFClose(tiff);
  EXPECT_FALSE(decodeImageFile(path, DecodeExtent::SizeOnly).has_value());
  EXPECT_FALSE(decodeImageFile(path).has_value());
}

TEST(TiffSignature, TakesEitherByteOrderClassicOrBig) {
  const struct {
    const char* bytes;
    bool tiff;
  } kCases[] = {{"II*\0", true},  {"MM\0*", true},  {"II+\0", true}, {"MM\0+", true},
                {"II\0*", false}, {"MM*\0", false}, {"P5\n1", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, 4)));
    EXPECT_EQ(hasTiffSignature(reinterpret_cast<const unsigned char*>(c.bytes), 4), c.tiff);
  }
  EXPECT_FALSE(hasTiffSignature(reinterpret_cast<const unsigned char*>("II*"), 3));
}

}  // namespace
