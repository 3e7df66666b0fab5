// SPDX-License-Identifier: MIT
#include "psd_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "image_input_test_support.h"
#include "test_support/temporary_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

using File = test_support::OwnedFile;
using test_support::temporaryFileHolding;

// Feeds hand-built PSD files to decodePsd and compares the red channel or the refusal with fixed
// expectations and, where its result is defined, with the previous decoder. The builders below go
// from bytes to header to whole file; the case tables use them, and the tests run each table
// through decode and referenceRed. The tables are built during static initialisation from
// constants defined above them, so that order must stay.
std::optional<FingerprintImage> decode(const Bytes& bytes,
                                       DecodeExtent extent = DecodeExtent::Pixels) {
  // decodePsd reads from the stream's current position, so the file has to arrive here rewound to
  // its start; the owner keeps it open until the call returns.
  const File file = temporaryFileHolding(bytes);
  return decodePsd(file.get(), extent);
}

// Puts the high byte first, as PsdStream reads it: 0x1234 becomes 0x12, 0x34. Bits above the
// sixteenth are dropped.
void append16(Bytes& bytes, unsigned value) {
  bytes.insert(bytes.end(),
               {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xFF)});
}
void append32(Bytes& bytes, std::uint32_t value) {
  append16(bytes, value >> 16);
  append16(bytes, value & 0xFFFF);
}

// The cases fill this by position, so reordering the fields would silently change them: {4, 2, 2,
// 8, 3, 1} is 4 channels, 2 x 2, depth 8, mode 3, version 1. The defaults describe a file that
// decodes.
struct Header {
  unsigned channels = 3;
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  unsigned depth = 8;
  unsigned mode = 3;
  unsigned version = 1;
};

// The file header alone, up to the colour mode.
Bytes headerBytes(const Header& header) {
  Bytes bytes = {'8', 'B', 'P', 'S'};
  append16(bytes, header.version);
  bytes.insert(bytes.end(), 6, 0);
  append16(bytes, header.channels);
  // The file holds the height before the width, the reverse of the order in Header.
  append32(bytes, header.height);
  append32(bytes, header.width);
  append16(bytes, header.depth);
  append16(bytes, header.mode);
  return bytes;
}

// A whole file: header, three empty sections, compression (0 raw, 1 PackBits)
// and `data` as given.
Bytes psdFile(const Header& header, unsigned compression, const Bytes& data) {
  Bytes bytes = headerBytes(header);
  // Three section lengths of four bytes each, all 0, so the decoder skips nothing and reads the
  // compression next.
  bytes.insert(bytes.end(), 12, 0);
  append16(bytes, compression);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Channel planes of 8-bit samples, one after the other.
Bytes planes(const std::vector<Bytes>& channels) {
  // The order given is the order in the file: the decoder keeps channel 0 as red and channel 3 as
  // alpha. For 16-bit files the caller supplies both bytes of each sample, high byte first.
  Bytes bytes;
  for (const Bytes& channel : channels) bytes.insert(bytes.end(), channel.begin(), channel.end());
  return bytes;
}

// PackBits data of a `height`-row image: the row byte counts (not read, so
// left zero) before the runs.
Bytes packBits(std::uint32_t height, unsigned channels, const Bytes& runs) {
  // Two bytes for each row of each channel, as many as decodePsd skips: 2 rows of 3 channels give
  // 12. The channel count must match the header's, or the first run would be read from the wrong
  // place.
  Bytes bytes(std::size_t{height} * channels * 2, 0);
  bytes.insert(bytes.end(), runs.begin(), runs.end());
  return bytes;
}

// Used both by a case in kDecodeCases and by the image reader test at the end, so a change here
// affects both.
const Bytes kFinding = {
    0x38, 0x42, 0x50, 0x53, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0xB0, 0x2C, 0x26, 0xA5, 0xB6, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Where the previous decoder's result is defined, it must be the same.
enum class Reference { Agrees, Undefined };

// The test expects 2 x 2 pixels of every case, so a file of another size needs more than a new row
// in the table.
struct DecodeCase {
  const char* name;
  Bytes file;
  Bytes expected;  // 2 x 2 red values
  Reference reference;
};

const Header k8Bit3{};
const Header k8Bit4{4, 2, 2, 8, 3, 1};
const Header k8Bit5{5, 2, 2, 8, 3, 1};
const Header k16Bit3{3, 2, 2, 16, 3, 1};
const Header k16Bit4{4, 2, 2, 16, 3, 1};

// Matte removal: value / a + 255 (1 - 1 / a) for alpha a = alpha / 255, e.g.
// 200 at alpha 128: 255 - 55 * 255 / 128 = 145.4; 200 at 204: 186.25; 250 at
// 204: 248.75. Results below 0 are 0.
const DecodeCase kDecodeCases[] = {
    {"raw 8-bit RGB", psdFile(k8Bit3, 0, planes({{1, 2, 3, 4}, {9, 9, 9, 9}, {8, 8, 8, 8}})),
     {1, 2, 3, 4}, Reference::Agrees},
    {"raw 16-bit RGB: high bytes",
     psdFile(k16Bit3, 0,
             planes({{0x12, 0x34, 0xFF, 0x01, 0x00, 0x80, 0x80, 0x00}, Bytes(8, 7), Bytes(8, 6)})),
     {0x12, 0xFF, 0x00, 0x80}, Reference::Agrees},
    {"one channel", psdFile({1, 2, 2, 8, 3, 1}, 0, {5, 6, 7, 8}), {5, 6, 7, 8}, Reference::Agrees},
    {"no channel: black", psdFile({0, 2, 2, 8, 3, 1}, 0, {}), {0, 0, 0, 0}, Reference::Agrees},
    {"raw 8-bit RGBA: matte removed where partly transparent",
     psdFile(k8Bit4, 0, planes({{200, 100, 0, 250}, Bytes(4, 0), Bytes(4, 0), {128, 255, 0, 204}})),
     {145, 100, 0, 248}, Reference::Agrees},
    {"raw 16-bit RGBA: matte by the high bytes",
     psdFile(k16Bit4, 0,
             planes({{200, 0xFF, 100, 0, 0, 9, 250, 1},
                     Bytes(8, 0),
                     Bytes(8, 0),
                     {128, 0x77, 255, 0x01, 0, 0xFF, 204, 0}})),
     {145, 100, 0, 248}, Reference::Agrees},
    {"fifth channel ignored, even where missing",
     psdFile(k8Bit5, 0, planes({{200, 100, 0, 250}, Bytes(4, 0), Bytes(4, 0), {128, 255, 0, 204}})),
     {145, 100, 0, 248}, Reference::Agrees},
    {"PackBits RGB: literal, repeat, no-op",
     psdFile(k8Bit3, 1, packBits(2, 3, {0x01, 10, 20, 0xFF, 30, 0x80, 0x03, 1, 2, 3, 4, 0xFD, 9})),
     {10, 20, 30, 30}, Reference::Agrees},
    {"PackBits RGBA", psdFile(k8Bit4, 1, packBits(2, 4, {0xFD, 200, 0xFD, 0, 0xFD, 0, 0x03, 128,
                                                         255, 0, 204})),
     {145, 200, 200, 186}, Reference::Agrees},
    {"PackBits 16-bit: runs of bytes as in an 8-bit file",
     psdFile(k16Bit3, 1, packBits(2, 3, {0x03, 0x12, 0x34, 0x56, 0x78, 0xFD, 0, 0xFD, 0})),
     {0x12, 0x34, 0x56, 0x78}, Reference::Agrees},
    {"PackBits of a fifth channel not read",
     psdFile(k8Bit5, 1, packBits(2, 5, {0xFD, 50, 0xFD, 0, 0xFD, 0, 0xFD, 255, 0x7F})), {50, 50, 50, 50},
     Reference::Agrees},
    {"raw cut short in the red channel", psdFile(k8Bit3, 0, {1, 2}), {1, 2, 0, 0},
     Reference::Agrees},
    {"PackBits cut short inside a literal run", psdFile(k8Bit3, 1, packBits(2, 3, {0x01, 10})),
     {10, 0, 0, 0}, Reference::Agrees},
    {"cut short after the header", headerBytes(k8Bit3), {0, 0, 0, 0}, Reference::Agrees},
    {"sections skipped",
     [] {
       Bytes bytes = headerBytes(k8Bit3);
       // Sections of 3, 2 and 0 bytes. Their content is not zero, so a skip of the wrong length
       // would turn filler into a length or a compression and not go unnoticed.
       bytes.insert(bytes.end(), {0, 0, 0, 3, 0xEE, 0xEE, 0xEE, 0, 0, 0, 2, 0xDD, 0xDD, 0, 0, 0, 0});
       append16(bytes, 0);
       // Only the red plane is present; the green and blue ones are skipped past the end, which is
       // no error.
       bytes.insert(bytes.end(), {7, 6, 5, 4});
       return bytes;
     }(),
     {7, 6, 5, 4}, Reference::Agrees},
    {"section of 2^31 bytes or more: past the end",
     [] {
       Bytes bytes = headerBytes(k8Bit3);
       append32(bytes, 0x80000000U);
       // These bytes would pass for the two remaining lengths and a raw compression, and the 7, 6,
       // 5, 4 after them for red values. Black in the result therefore shows that the decoder went
       // to the end instead of ignoring the huge length.
       bytes.insert(bytes.end(), 10, 0);
       bytes.insert(bytes.end(), {7, 6, 5, 4});
       return bytes;
     }(),
     {0, 0, 0, 0}, Reference::Agrees},
    // The previous decoder's results here are undefined: 0 - 255 (1 / a - 1)
    // is far below 0 for every alpha but 255.
    {"fuzzer finding: black at low alpha", kFinding, {0, 0, 0, 0}, Reference::Undefined},
    {"dark values at low alpha: black",
     psdFile(k8Bit4, 0, planes({{0, 100, 254, 60}, Bytes(4, 0), Bytes(4, 0), {128, 1, 1, 100}})),
     {0, 0, 0, 0}, Reference::Undefined},
};

// The red values of `file` by the previous decoder; nothing when it refuses.
std::optional<Bytes> referenceRed(const Bytes& file) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // The pointer's deleter hands the buffer back to the reference decoder's own free function on
  // every way out.
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> pixels(
      referencePsdDecode(file.data(), static_cast<int>(file.size()), &width, &height, &channels),
      referencePngFree);
  if (!pixels) return std::nullopt;
  // A mismatch is recorded but does not stop the function; the loop below steps four bytes a pixel
  // whatever the count says.
  EXPECT_EQ(channels, 4);
  Bytes red;
  for (int index = 0; index < width * height; ++index) red.push_back(pixels.get()[index * 4]);
  return red;
}

TEST(PsdDecoder, DecodesTheRedChannel) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const std::optional<FingerprintImage> image = decode(c.file);
    // Guards the dereferences below. A failure here leaves the whole test, so the later cases do
    // not run.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, c.expected);
    if (c.reference == Reference::Agrees) {
      // An optional is compared with plain bytes, so a refusal by the previous decoder fails here
      // as well.
      EXPECT_EQ(referenceRed(c.file), c.expected);
    }
  }
}

// Every red value at every alpha, 256 pixels a row. Where the previous
// decoder's result is defined it is the same; elsewhere, black.
TEST(PsdDecoder, RemovesTheMatteAsBeforeAndKeepsEveryResultInRange) {
  // Each pair goes to the red and the alpha list of the same side, so the two lists stay equally
  // long and one index finds both values.
  Bytes definedRed, definedAlpha, undefinedRed, undefinedAlpha;
  for (unsigned alpha = 0; alpha < 256; ++alpha) {
    // At alpha 128, red 127 gives 128 * 255 = 32640, below 256 * 128 = 32768, and counts as
    // defined: the result is exactly 0. Red 126 gives 32895 and a result of about -1.99, so it
    // goes to the other side.
    for (unsigned red = 0; red < 256; ++red) {
      // Exactly, the result is 255 - (255 - red) * 255 / alpha; its conversion
      // to a byte is defined above -1. The float steps miss that bound by far
      // less than the closest result's distance from it, 1/254.
      const bool defined = alpha == 0 || alpha == 255 || (255 - red) * 255 < 256 * alpha;
      (defined ? definedRed : undefinedRed).push_back(static_cast<unsigned char>(red));
      (defined ? definedAlpha : undefinedAlpha).push_back(static_cast<unsigned char>(alpha));
    }
  }
  const auto rgbaFile = [](Bytes red, Bytes alpha) {
    // Whole rows, padded with opaque black.
    const std::size_t width = 256;
    // Rounds up to whole rows: 257 values would take 2. All 65536 pairs together fill 256 rows, so
    // neither file comes near the largest side.
    const std::size_t height = (red.size() + width - 1) / width;
    red.resize(width * height, 0);
    // At alpha 255 no matte is removed, so the padding stays 0 in both decoders and cannot upset
    // the comparison of whole images.
    alpha.resize(width * height, 255);
    const Bytes none(red.size(), 0);
    return psdFile(
        {4, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 3, 1}, 0,
        planes({red, none, none, alpha}));
  };

  // Only the defined pairs are given to the previous decoder; the file of the others is read by
  // decodePsd alone.
  const Bytes definedFile = rgbaFile(definedRed, definedAlpha);
  const std::optional<FingerprintImage> defined = decode(definedFile);
  ASSERT_TRUE(defined);
  const std::optional<Bytes> reference = referenceRed(definedFile);
  ASSERT_TRUE(reference);
  EXPECT_EQ(defined->pixels, *reference);

  const std::optional<FingerprintImage> undefined = decode(rgbaFile(undefinedRed, undefinedAlpha));
  ASSERT_TRUE(undefined);
  // Runs over the pairs, not the pixels, which leaves out the padding. The assertion stops at the
  // first wrong pair instead of reporting thousands.
  for (std::size_t index = 0; index < undefinedRed.size(); ++index) {
    ASSERT_EQ(undefined->pixels[index], 0)
        << "red " << int{undefinedRed[index]} << " alpha " << int{undefinedAlpha[index]};
  }
}

// The size is known just where the fault lies behind the header, in the compression or the runs,
// since SizeOnly returns before reading those.
struct RefusalCase {
  const char* name;
  Bytes file;
  bool sizeKnown;         // whether DecodeExtent::SizeOnly still gives the size
  bool referenceRefuses;  // sides of 0 and above 4096 were refused around it
};

// Each run case overruns by its last header. With 4 samples a channel, 0x04 announces 5 literals;
// 0xFB repeats 257 - 251 = 6 times; and after two literals 0xFE repeats 3 times where 2 are left.
// The file cut short in the header is refused for its depth, which reads as 0 and is checked
// before the sides.
const RefusalCase kRefusalCases[] = {
    {"version 2", psdFile({3, 2, 2, 8, 3, 2}, 0, Bytes(12, 0)), false, true},
    {"17 channels", psdFile({17, 2, 2, 8, 3, 1}, 0, Bytes(68, 0)), false, true},
    {"depth 1", psdFile({3, 2, 2, 1, 3, 1}, 0, Bytes(12, 0)), false, true},
    {"depth 32", psdFile({3, 2, 2, 32, 3, 1}, 0, Bytes(48, 0)), false, true},
    {"grey colour mode", psdFile({3, 2, 2, 8, 1, 1}, 0, Bytes(12, 0)), false, true},
    {"CMYK colour mode", psdFile({4, 2, 2, 8, 4, 1}, 0, Bytes(16, 0)), false, true},
    {"width 0", psdFile({3, 0, 2, 8, 3, 1}, 0, {}), false, false},
    {"height 0", psdFile({3, 2, 0, 8, 3, 1}, 0, {}), false, false},
    {"width 4097", psdFile({3, 4097, 1, 8, 3, 1}, 0, {}), false, false},
    {"height 4097", psdFile({3, 1, 4097, 8, 3, 1}, 0, {}), false, false},
    {"width 2^31", psdFile({3, 0x80000000U, 1, 8, 3, 1}, 0, {}), false, true},
    {"cut short in the header", Bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0}, false, false},
    {"compression 2", psdFile(k8Bit3, 2, Bytes(12, 0)), true, true},
    {"literal run beyond the red channel",
     psdFile(k8Bit3, 1, packBits(2, 3, {0x04, 1, 2, 3, 4, 5})), true, true},
    {"repeat beyond the blue channel",
     psdFile(k8Bit3, 1, packBits(2, 3, {0xFD, 1, 0xFD, 2, 0xFB, 3})), true, true},
    {"repeat beyond the alpha channel",
     psdFile(k8Bit4, 1, packBits(2, 4, {0xFD, 1, 0xFD, 2, 0xFD, 3, 0x01, 9, 9, 0xFE, 7})), true,
     true},
};

TEST(PsdDecoder, RefusesWhatTheGeneralDecoderRefused) {
  for (const RefusalCase& c : kRefusalCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.file));
    // Where this is false the previous decoder is not asked at all, so the table makes no claim
    // about its answer.
    if (c.referenceRefuses) {
      EXPECT_FALSE(referenceRed(c.file));
    }
    const std::optional<FingerprintImage> size = decode(c.file, DecodeExtent::SizeOnly);
    ASSERT_EQ(size.has_value(), c.sizeKnown);
    if (size) {
      // Every case whose size is known is 2 x 2; one of another size would need its own
      // expectation.
      EXPECT_EQ(size->width, 2);
      EXPECT_EQ(size->height, 2);
      EXPECT_TRUE(size->pixels.empty());
    }
  }
}

TEST(PsdDecoder, ReadsOnlyTheHeaderForTheSize) {
  // The stream ends with the colour mode, so a result shows that nothing after it was needed.
  // Width 4096 is accepted while the table above has 4097 refused, and the unequal sides would
  // reveal a swap of the two.
  const std::optional<FingerprintImage> image =
      decode(headerBytes({4, 4096, 3, 16, 3, 1}), DecodeExtent::SizeOnly);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4096);
  EXPECT_EQ(image->height, 3);
  EXPECT_TRUE(image->pixels.empty());
}

TEST(PsdDecoder, TakesPsdFilesInTheImageReader) {
  EXPECT_TRUE(hasPsdSignature(kFinding.data(), kFinding.size()));
  // The same bytes with a size of 3 must fail: the size is tested before the fourth byte is looked
  // at.
  EXPECT_FALSE(hasPsdSignature(kFinding.data(), 3));
  const File file = temporaryFileHolding(kFinding);
  // Goes through the general entry point instead of decodePsd, and must give the same black pixels
  // as the case in kDecodeCases.
  const std::optional<FingerprintImage> image = decodeImageStream(file.get(), DecodeExtent::Pixels);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, Bytes(4, 0));
}

}  // namespace
