// SPDX-License-Identifier: MIT
#include "image_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "image_input_test_support.h"
#include "test_support/temporary_file.h"
#include "test_support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

struct ChannelCase {
  std::vector<unsigned char> decoded;
  int channels;
  std::vector<unsigned char> expected;
};

const ChannelCase kChannelCases[] = {
    {{7, 8, 9}, 1, {7, 8, 9}},                        // grey
    {{7, 200, 8, 0, 9, 255}, 2, {7, 8, 9}},           // grey and alpha: alpha ignored
    {{10, 1, 2, 10, 3, 4}, 3, {10, 10}},              // RGB: red only, green and blue ignored
    {{250, 0, 0, 0, 5, 255, 255, 255}, 4, {250, 5}},  // RGBA
    {{42, 43, 44, 45}, 4, {42}},                      // 1 x 1
};

TEST(FirstChannel, KeepsTheFirstByteOfEachPixel) {
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels");
    const std::size_t pixelCount = c.decoded.size() / static_cast<std::size_t>(c.channels);
    EXPECT_EQ(firstChannel(c.decoded.data(), pixelCount, c.channels), c.expected);
  }
}

class ImageFiles : public testing::Test {
 protected:
  void SetUp() override { directory_ = test_support::makeTemporaryFolder("image_input_test."); }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path write(const std::string& name, const std::string& content) const {
    const fs::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path directory_;
};

std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no exception";
}

TEST_F(ImageFiles, RejectsTheFirstPathThatIsNoRegularFile) {
  const fs::path image = write("a.pgm", "P5\n1 1\n255\n\x01");
  const fs::path missing = directory_ / "missing.pgm";
  EXPECT_NO_THROW(checkImagePaths({image}));
  if (test_support::kSymbolicLinks) {  // otherwise test_support::kNoSymbolicLinks
    fs::create_symlink(image, directory_ / "link.pgm");
    EXPECT_NO_THROW(checkImagePaths({image, directory_ / "link.pgm"}));
  }
  EXPECT_EQ(messageOf([&] {
              checkImagePaths({image, directory_, missing});
            }),
            "Bad image file or path: " + directory_.string());
  EXPECT_EQ(messageOf([&] {
              checkImagePaths({image, missing});
            }),
            "Bad image file or path: " + missing.string());
  EXPECT_EQ(messageOf([&] { checkImagePaths({"/dev/null"}); }),
            "Bad image file or path: /dev/null");
}

TEST_F(ImageFiles, ReadsRowsTopFirst) {
  const fs::path image =
      write("rows.pgm", std::string("P5\n3 2\n255\n", 11) + "\x01\x02\x03\x04\x05\x06");
  const FingerprintImage decoded = readImage(image);
  EXPECT_EQ(decoded.width, 3);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.pixels, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
}

// A 3 x 2 grey PNG, its second row filtered by the row above: the kind the
// fast PNG path reads.
const char kGreyPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00"
    "\x00\x02\x08\x00\x00\x00\x00\xb8\x1f\x39\xc6\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
    "\x60\x64\x62\x66\x62\x64\x64\x04\x00\x00\x38\x00\x0c\x09\x9c\x69\xb1\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82";

// A 2 x 1 palette PNG, indices 1 and 0 into the colours (200, 1, 2) and
// (50, 3, 4): the general decoder's kind.
const char kPalettePng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x08\x03\x00\x00\x00\xc3\xfc\x8f\xb8\x00\x00\x00\x06\x50\x4c\x54\x45\xc8\x01\x02"
    "\x32\x03\x04\xc4\x1a\x62\x09\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x64\x00\x00"
    "\x00\x05\x00\x02\xd1\x66\x33\x78\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

TEST_F(ImageFiles, ReadsPngFilesOfEitherDecoder) {
  const FingerprintImage grey = readImage(write("grey.png", std::string(kGreyPng, 73)));
  EXPECT_EQ(grey.width, 3);
  EXPECT_EQ(grey.height, 2);
  EXPECT_EQ(grey.pixels, (std::vector<unsigned char>{1, 2, 3, 2, 3, 4}));

  const FingerprintImage palette = readImage(write("palette.png", std::string(kPalettePng, 86)));
  EXPECT_EQ(palette.width, 2);
  EXPECT_EQ(palette.height, 1);
  EXPECT_EQ(palette.pixels, (std::vector<unsigned char>{50, 200}));

  const fs::path cut = write("cut.png", std::string(kGreyPng, 60));
  EXPECT_EQ(messageOf([&] { readImage(cut); }),
            "Failed to read an image from file: " + cut.string());
}

TEST_F(ImageFiles, ReportsAFileThatIsNoImage) {
  const fs::path text = write("notes.png", "not an image");
  EXPECT_EQ(messageOf([&] { readImage(text); }),
            "Failed to read an image from file: " + text.string());
  const fs::path missing = directory_ / "gone.png";
  EXPECT_EQ(messageOf([&] { readImage(missing); }),
            "Failed to read an image from file: " + missing.string());
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// An uncompressed 8-bit grey TGA header of `width` x `height`, rows top first.
std::string tgaHeader(int width, int height) {
  return bytes({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 0xff, width >> 8, height & 0xff,
                height >> 8, 8, 0x20});
}

// A file cut short gives black for every pixel it lacks, the same each time:
// decoding never reads memory that nothing wrote.
TEST_F(ImageFiles, GivesBlackForThePixelsOfAFileCutShort) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<unsigned char> expected;
  };
  const Case kCases[] = {
      {"grey PGM", "P5\n4 2\n255\n" + bytes({9, 8, 7}), {9, 8, 7, 0, 0, 0, 0, 0}},
      {"RGB PPM: red kept", "P6\n2 2\n255\n" + bytes({200, 1, 2, 100}), {200, 100, 0, 0}},
      {"16-bit PGM: high byte kept",
       "P5\n3 1\n65535\n" + bytes({0x12, 0x34, 0x56}),
       {0x12, 0x56, 0}},
      {"header only", "P5\n2 2\n255\n", {0, 0, 0, 0}},
      {"grey TGA", tgaHeader(4, 2) + bytes({5, 6, 7, 8, 9}), {5, 6, 7, 8, 9, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("cut", c.content);
    const FingerprintImage first = readImage(path);
    EXPECT_EQ(first.pixels, c.expected);
    EXPECT_EQ(readImage(path).pixels, first.pixels);
  }
}

// The template library takes no side above 4096 pixels: a file that declares
// a larger one is refused from its header, with the usual failure line,
// before its pixels would be allocated.
TEST_F(ImageFiles, RefusesFilesThatDeclareSidesAboveWhatTheLibraryTakes) {
  const std::string bmpHeader =
      bytes({'B', 'M', 54, 0, 0,    0,    0, 0, 0,    0,    54, 0, 0, 0,
             40,  0,   0,  0, 0x40, 0x9c, 0, 0, 0x40, 0x9c, 0,  0,  // 40000 x 40000
             1,   0,   24, 0, 0,    0,    0, 0, 0,    0,    0,  0, 0, 0,
             0,   0,   0,  0, 0,    0,    0, 0, 0,    0,    0,  0, 0, 0});
  struct Case {
    const char* name;
    std::string content;
  };
  const Case kCases[] = {
      {"PGM of 40000 x 40000", "P5\n40000 40000\n255\n"},
      {"PGM one wider than the library takes", "P5\n4097 1\n255\n" + std::string(4097, '\x40')},
      {"BMP of 40000 x 40000", bmpHeader},
      {"TGA one taller than the library takes", tgaHeader(1, 4097) + std::string(4097, '\x40')},
      // Numbers that overflowed the general decoder's int before it refused them.
      {"PGM whose width overflows", "P5\n4222222222 1\n255\n"},
      {"PPM whose maximum overflows after a comment", "P6\n1 1\n# x\n99999999999\n\x01\x02\x03"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("large", c.content);
    EXPECT_FALSE(decodeImageFile(path, DecodeExtent::SizeOnly).has_value());
    EXPECT_EQ(messageOf([&] { readImage(path); }),
              "Failed to read an image from file: " + path.string());
  }
  const fs::path widest = write("widest.pgm", "P5\n4096 1\n255\n" + std::string(4096, '\x40'));
  EXPECT_EQ(readImage(widest).width, 4096);
  const fs::path padded = write("padded.pgm", "P5\n# c\n00000000000002 1\n255\n\x10\x20");
  EXPECT_EQ(readImage(padded).pixels, (std::vector<unsigned char>{0x10, 0x20}));
}

// Samples of 16-bit PGM and PPM files are stored high byte first; the high
// byte is kept, as of 16-bit PNG files.
TEST_F(ImageFiles, KeepsTheHighByteOfSixteenBitSamples) {
  const fs::path grey = write("grey16.pgm", "P5\n2 1\n65535\n" + bytes({0x12, 0x34, 0xab, 0xcd}));
  EXPECT_EQ(readImage(grey).pixels, (std::vector<unsigned char>{0x12, 0xab}));
  const fs::path colour =
      write("rgb16.ppm", "P6\n1 1\n65535\n" + bytes({0x80, 0x01, 0x20, 0x02, 0x30, 0x03}));
  EXPECT_EQ(readImage(colour).pixels, (std::vector<unsigned char>{0x80}));
}

TEST_F(ImageFiles, ReadsTheSizeAloneOfEveryDecoder) {
  std::string jpeg;
  {
    const std::vector<unsigned char> grey(6 * 5, 100);
    std::FILE* file = test_support::temporaryFile();
    ASSERT_NE(writeJpeg(file, 6, 5, 1, grey.data(), 90), 0);
    jpeg.resize(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(jpeg.data(), 1, jpeg.size(), file), jpeg.size());
    std::fclose(file);
  }
  struct Case {
    const char* name;
    std::string content;
    int width;
    int height;
  };
  const Case kCases[] = {
      {"PNG", std::string(kGreyPng, 73), 3, 2},
      {"JPEG", jpeg, 6, 5},
      {"PGM", "P5\n3 7\n255\n" + std::string(21, '\x10'), 3, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("sized", c.content);
    const std::optional<FingerprintImage> size = decodeImageFile(path, DecodeExtent::SizeOnly);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
    EXPECT_TRUE(size->pixels.empty());
    const FingerprintImage image = readImage(path);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
  }
}

// A Radiance HDR file of `width` x `height` with the pixel data `data`.
std::string hdrFile(int width, int height, const std::string& data) {
  return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
         std::to_string(width) + "\n" + data;
}

// An HDR file cut short used to hang the decoder (run-length scanlines) or
// leave pixels undefined (flat ones): now it ends, refused or with the
// pixels it lacks black, the same each time.
TEST_F(ImageFiles, EndsHdrFilesCutShort) {
  // Flat pixels (rows under 8 wide): red, green, blue, exponent; 1.0 is white.
  const std::string white = bytes({128, 128, 128, 129});
  const fs::path flat = write("flat.hdr", hdrFile(2, 2, white + white + white));
  EXPECT_EQ(readImage(flat).pixels, (std::vector<unsigned char>{255, 255, 255, 0}));

  // A run-length scanline of 8 white pixels: each component one run of 8.
  const std::string whiteRow = bytes({2, 2, 0, 8, 136, 128, 136, 128, 136, 128, 136, 129});
  const fs::path whole = write("whole.hdr", hdrFile(8, 1, whiteRow));
  EXPECT_EQ(readImage(whole).pixels, std::vector<unsigned char>(8, 255));
  struct Case {
    const char* name;
    std::string data;
  };
  const Case kCutShort[] = {
      {"after a scanline's header", whiteRow + bytes({2, 2, 0, 8})},
      {"inside a run", whiteRow + bytes({2, 2, 0, 8, 136})},
      {"after an empty run", whiteRow + bytes({2, 2, 0, 8, 0})},
  };
  for (const Case& c : kCutShort) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("cut.hdr", hdrFile(8, 2, c.data));
    EXPECT_EQ(messageOf([&] { readImage(path); }),
              "Failed to read an image from file: " + path.string());
  }
}

}  // namespace
