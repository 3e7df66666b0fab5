// SPDX-License-Identifier: MIT
#include "png_decoder.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image_input_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

void appendBigEndian(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
}

void appendChunk(Bytes& file, const char* type, const Bytes& body) {
  appendBigEndian(file, static_cast<std::uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  file.insert(file.end(), typed.begin(), typed.end());
  appendBigEndian(file, libdeflate_crc32(0, typed.data(), typed.size()));
}

Bytes zlibCompress(const Bytes& raw) {
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(6), libdeflate_free_compressor);
  Bytes compressed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  compressed.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(),
                                             compressed.data(), compressed.size()));
  return compressed;
}

// A PNG file whose image data is `filtered`: each row its filter byte, then
// the filtered samples.
struct PngParts {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  unsigned char bitDepth = 8;
  unsigned char colourType = 0;
  unsigned char interlace = 0;
  Bytes filtered;
  std::vector<std::pair<const char*, Bytes>> chunksBeforeData;
  std::size_t dataChunks = 1;  // the compressed stream cut into this many IDAT chunks
};

Bytes headerBody(const PngParts& parts) {
  Bytes body;
  appendBigEndian(body, parts.width);
  appendBigEndian(body, parts.height);
  body.insert(body.end(), {parts.bitDepth, parts.colourType, 0, 0, parts.interlace});
  return body;
}

Bytes pngFile(const PngParts& parts) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  appendChunk(file, "IHDR", headerBody(parts));
  for (const auto& [type, body] : parts.chunksBeforeData) appendChunk(file, type, body);
  const Bytes compressed = zlibCompress(parts.filtered);
  for (std::size_t chunk = 0; chunk < parts.dataChunks; ++chunk) {
    const std::size_t begin = compressed.size() * chunk / parts.dataChunks;
    const std::size_t end = compressed.size() * (chunk + 1) / parts.dataChunks;
    appendChunk(file, "IDAT", Bytes(compressed.begin() + begin, compressed.begin() + end));
  }
  appendChunk(file, "IEND", {});
  return file;
}

std::optional<FingerprintImage> decode(const Bytes& file) {
  return decodePlainPng(file.data(), file.size());
}

struct DecodeCase {
  const char* name;
  PngParts parts;
  Bytes expected;
};

const DecodeCase kDecodeCases[] = {
    {"grey, no filter", {3, 2, 8, 0, 0, {0, 1, 2, 3, 0, 4, 5, 6}, {}}, {1, 2, 3, 4, 5, 6}},
    {"grey, left then above",
     {3, 2, 8, 0, 0, {1, 10, 5, 5, 2, 1, 1, 1}, {}},
     {10, 15, 20, 11, 16, 21}},
    {"grey, average then Paeth",
     {3, 2, 8, 0, 0, {3, 10, 5, 5, 4, 1, 2, 3}, {}},
     {10, 10, 10, 11, 13, 16}},
    {"grey, first row by Paeth and above, which read zeros there",
     {3, 2, 8, 0, 0, {4, 10, 5, 5, 2, 1, 1, 1}, {}},
     {10, 15, 20, 11, 16, 21}},
    {"grey, first row by the row above alone", {2, 1, 8, 0, 0, {2, 7, 8}, {}}, {7, 8}},
    {"grey, left wraps around", {2, 1, 8, 0, 0, {1, 200, 100}, {}}, {200, 44}},
    {"grey and alpha, left filter steps over the alpha",
     {2, 1, 8, 4, 0, {1, 10, 200, 5, 1}, {}},
     {10, 15}},
    {"RGB keeps red", {2, 1, 8, 2, 0, {0, 10, 1, 2, 20, 3, 4}, {}}, {10, 20}},
    {"RGBA keeps red", {1, 2, 8, 6, 0, {0, 250, 0, 0, 0, 2, 5, 9, 9, 9}, {}}, {250, 255}},
    {"16-bit grey keeps the high byte",
     {2, 1, 16, 0, 0, {0, 0x12, 0x34, 0xab, 0xcd}, {}},
     {0x12, 0xab}},
    {"16-bit RGBA keeps the high byte of red",
     {1, 1, 16, 6, 0, {0, 0x80, 0x01, 0, 0, 0, 0, 0xff, 0xff}, {}},
     {0x80}},
    {"image data in three chunks",
     {3, 2, 8, 0, 0, {0, 1, 2, 3, 2, 4, 5, 6}, {}, 3},
     {1, 2, 3, 5, 7, 9}},
    {"RGB rows by the row above, each row's red kept",
     {2, 3, 8, 2, 0, {0, 9, 1, 1, 8, 2, 2, 2, 1, 0, 0, 2, 0, 0, 2, 3, 0, 0, 4, 0, 0}, {}},
     {9, 8, 10, 10, 13, 14}},
    {"ancillary chunks are passed over",
     {1, 1, 8, 0, 0, {0, 77}, {{"gAMA", {0, 0, 0xb1, 0x8f}}, {"tEXt", {'a', 0, 'b'}}}},
     {77}},
};

TEST(PlainPng, DecodesEveryPlainKindToItsFirstChannel) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const std::optional<FingerprintImage> image = decode(pngFile(c.parts));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, static_cast<int>(c.parts.width));
    EXPECT_EQ(image->height, static_cast<int>(c.parts.height));
    EXPECT_EQ(image->pixels, c.expected);
  }
}

// Files the general decoder must see: it reads some of them differently
// (palette, transparency, interlacing, fewer bits) and refuses others.
TEST(PlainPng, LeavesEveryOtherFileToTheGeneralDecoder) {
  const PngParts grey{2, 1, 8, 0, 0, {0, 1, 2}, {}};
  const Bytes good = pngFile(grey);
  ASSERT_TRUE(decode(good).has_value());

  struct DeclineCase {
    const char* name;
    Bytes file;
  };
  std::vector<DeclineCase> cases;
  auto variant = [&](const char* name, auto change) {
    PngParts parts = grey;
    change(parts);
    cases.push_back({name, pngFile(parts)});
  };
  variant("palette", [](PngParts& p) {
    p.colourType = 3;
    p.chunksBeforeData = {{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  });
  variant("transparency", [](PngParts& p) { p.chunksBeforeData = {{"tRNS", {0, 1}}}; });
  variant("interlaced", [](PngParts& p) { p.interlace = 1; });
  variant("4 bits a sample", [](PngParts& p) {
    p.bitDepth = 4;
    p.filtered = {0, 0x12};
  });
  variant("unknown critical chunk", [](PngParts& p) { p.chunksBeforeData = {{"ABCD", {}}}; });
  variant("invalid filter type", [](PngParts& p) { p.filtered[0] = 5; });
  variant("too little image data", [](PngParts& p) { p.filtered.pop_back(); });
  variant("too much image data", [](PngParts& p) { p.filtered.push_back(0); });
  variant("zero width", [](PngParts& p) { p.width = 0; });

  Bytes badChecksum = good;
  badChecksum[good.size() - 12 - 5] ^= 0x01;  // last byte of the zlib stream's checksum
  cases.push_back({"wrong zlib checksum", badChecksum});
  cases.push_back({"cut before IEND", Bytes(good.begin(), good.end() - 12)});
  cases.push_back({"cut inside a chunk", Bytes(good.begin(), good.begin() + 40)});
  cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
  Bytes noSignature = good;
  noSignature[1] = 'Q';
  cases.push_back({"no signature", noSignature});
  Bytes noImageData = Bytes(good.begin(), good.begin() + 33);  // signature and IHDR
  appendChunk(noImageData, "IEND", {});
  cases.push_back({"no image data", noImageData});

  for (const DeclineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.file).has_value());
  }
}

// The first channel of each pixel as the reference decoder reads `file`.
std::optional<FingerprintImage> referenceDecode(const Bytes& file) {
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<unsigned char, void (*)(void*)> reference(
      referencePngDecode(file.data(), static_cast<int>(file.size()), &width, &height, &channels),
      [](void* pixels) { referencePngFree(static_cast<unsigned char*>(pixels)); });
  if (!reference) return std::nullopt;
  FingerprintImage image;
  image.width = width;
  image.height = height;
  for (std::size_t index = 0; index < static_cast<std::size_t>(width * height); ++index) {
    image.pixels.push_back(reference.get()[index * static_cast<std::size_t>(channels)]);
  }
  return image;
}

void expectSamePixels(const std::optional<FingerprintImage>& image,
                      const std::optional<FingerprintImage>& reference) {
  ASSERT_TRUE(image.has_value());
  ASSERT_TRUE(reference.has_value());
  ASSERT_EQ(image->width, reference->width);
  ASSERT_EQ(image->height, reference->height);
  ASSERT_EQ(image->pixels.size(), reference->pixels.size());
  for (std::size_t index = 0; index < image->pixels.size(); ++index) {
    ASSERT_EQ(image->pixels[index], reference->pixels[index]) << "pixel " << index;
  }
}

// Reads `file` by both decoders and checks each pixel against the first
// channel the reference decoder reads.
void expectAgreesWithTheGeneralDecoder(const Bytes& file) {
  const std::optional<FingerprintImage> reference = referenceDecode(file);
  expectSamePixels(decode(file), reference);
  expectSamePixels(decodePng(file.data(), file.size(), DecodeExtent::Pixels), reference);
}

// Random images with a random filter on each row must read exactly as the
// general decoder reads them.
TEST(PlainPng, AgreesWithTheGeneralDecoderOnRandomImages) {
  std::mt19937 random(20240611);
  const unsigned char colourTypes[] = {0, 2, 4, 6};
  const unsigned char bitDepths[] = {8, 16};
  const unsigned char channelsOf[] = {1, 0, 3, 0, 2, 0, 4};
  for (const unsigned char colourType : colourTypes) {
    for (const unsigned char bitDepth : bitDepths) {
      SCOPED_TRACE(testing::Message()
                   << "colour type " << int{colourType} << ", depth " << int{bitDepth});
      PngParts parts{13, 7, bitDepth, colourType, 0, {}, {}};
      const std::size_t rowBytes = parts.width * channelsOf[colourType] * (bitDepth / 8u);
      for (std::uint32_t y = 0; y < parts.height; ++y) {
        parts.filtered.push_back(static_cast<unsigned char>(random() % 5));
        for (std::size_t x = 0; x < rowBytes; ++x) {
          parts.filtered.push_back(static_cast<unsigned char>(random()));
        }
      }
      expectAgreesWithTheGeneralDecoder(pngFile(parts));
    }
  }
}

// Grey rows all filtered by Paeth, in noise (the predictor's every choice)
// and in flat stretches (its ties).
TEST(PlainPng, AgreesWithTheGeneralDecoderOnPaethRows) {
  std::mt19937 random(20261214);
  PngParts parts{251, 67, 8, 0, 0, {}, {}};
  for (std::uint32_t y = 0; y < parts.height; ++y) {
    parts.filtered.push_back(4);
    const bool flat = y % 2 == 1;
    for (std::uint32_t x = 0; x < parts.width; ++x) {
      const bool change = !flat || random() % 8 == 0;
      parts.filtered.push_back(change ? static_cast<unsigned char>(random()) : 0);
    }
  }
  expectAgreesWithTheGeneralDecoder(pngFile(parts));
}

// Grey rows whose filters depend on the left neighbour are undone two at a
// time: every ordered pair of those filters, rows without such a filter in
// between, and a last row left over, at widths down to one pixel.
TEST(PlainPng, AgreesWithTheGeneralDecoderOnEveryPairOfRowFilters) {
  std::mt19937 random(20261215);
  const unsigned char leftFilters[] = {1, 3, 4};
  std::vector<unsigned char> rowFilters = {0};
  for (const unsigned char first : leftFilters) {
    for (const unsigned char second : leftFilters) {
      rowFilters.insert(rowFilters.end(), {first, second});
    }
  }
  rowFilters.insert(rowFilters.end(), {2, 4, 0, 3, 1});
  for (const std::uint32_t width : {1u, 2u, 37u}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    PngParts parts{width, static_cast<std::uint32_t>(rowFilters.size()), 8, 0, 0, {}, {}};
    for (const unsigned char filter : rowFilters) {
      parts.filtered.push_back(filter);
      for (std::uint32_t x = 0; x < width; ++x) {
        parts.filtered.push_back(static_cast<unsigned char>(random()));
      }
    }
    expectAgreesWithTheGeneralDecoder(pngFile(parts));
  }
}

// Random rows of every kind the plain decoder leaves to the general one, with
// a random filter on each row, read as the reference decoder reads them.
TEST(GeneralPng, AgreesWithTheReferenceOnEveryKindOfFile) {
  std::mt19937 random(20261216);
  struct Kind {
    unsigned char colourType;
    unsigned char bitDepth;
    std::size_t samples;
  };
  const Kind kKinds[] = {{0, 1, 1},  {0, 2, 1}, {0, 4, 1},  {0, 8, 1}, {0, 16, 1},
                         {3, 1, 1},  {3, 2, 1}, {3, 4, 1},  {3, 8, 1}, {2, 8, 3},
                         {2, 16, 3}, {4, 8, 2}, {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};
  Bytes palette;
  for (int entry = 0; entry < 256; ++entry) {
    palette.insert(palette.end(), {static_cast<unsigned char>(entry * 7 + 3),
                                   static_cast<unsigned char>(entry), 9});  // red, green, blue
  }
  const unsigned char kInterlaceMethods[] = {0, 1};
  for (const Kind& kind : kKinds) {
    for (const unsigned char interlace : kInterlaceMethods) {
      for (const std::uint32_t width : {1u, 5u, 19u}) {
        SCOPED_TRACE(testing::Message()
                     << "colour type " << int{kind.colourType} << ", depth " << int{kind.bitDepth}
                     << ", interlace " << int{interlace} << ", width " << width);
        PngParts parts{width, 11, kind.bitDepth, kind.colourType, interlace, {}, {}};
        if (kind.colourType == 3) parts.chunksBeforeData.push_back({"PLTE", palette});
        if (kind.colourType == 0) parts.chunksBeforeData.push_back({"tRNS", {0, 5}});
        // Each pass of an interlaced image: its own rows of its own width.
        const std::uint32_t xStarts[] = {0, 4, 0, 2, 0, 1, 0};
        const std::uint32_t yStarts[] = {0, 0, 4, 0, 2, 0, 1};
        const std::uint32_t xSteps[] = {8, 8, 4, 4, 2, 2, 1};
        const std::uint32_t ySteps[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < (interlace ? 7 : 1); ++pass) {
          const std::uint32_t xStart = interlace ? xStarts[pass] : 0;
          const std::uint32_t yStart = interlace ? yStarts[pass] : 0;
          const std::uint32_t xStep = interlace ? xSteps[pass] : 1;
          const std::uint32_t yStep = interlace ? ySteps[pass] : 1;
          const std::uint32_t passWidth = width > xStart ? (width - xStart + xStep - 1) / xStep : 0;
          const std::uint32_t passHeight = (parts.height - yStart + yStep - 1) / yStep;
          if (passWidth == 0) continue;
          const std::size_t rowBytes = (passWidth * kind.samples * kind.bitDepth + 7) / 8;
          for (std::uint32_t y = 0; y < passHeight; ++y) {
            parts.filtered.push_back(static_cast<unsigned char>(random() % 5));
            for (std::size_t x = 0; x < rowBytes; ++x) {
              parts.filtered.push_back(static_cast<unsigned char>(random()));
            }
          }
        }
        const Bytes file = pngFile(parts);
        expectSamePixels(decodePng(file.data(), file.size(), DecodeExtent::Pixels),
                         referenceDecode(file));
      }
    }
  }
}

TEST(GeneralPng, GivesTheSizeAloneWhenAsked) {
  const Bytes file = pngFile({7, 3, 2, 0, 1, {0, 0, 0, 0, 0, 0}, {}});
  const std::optional<FingerprintImage> size =
      decodePng(file.data(), 40, DecodeExtent::SizeOnly);  // the header is enough
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 7);
  EXPECT_EQ(size->height, 3);
  EXPECT_TRUE(size->pixels.empty());
}

TEST(GeneralPng, RefusesDamagedAndOversizedFiles) {
  const PngParts grey{2, 1, 8, 0, 0, {0, 1, 2}, {}};
  struct RefuseCase {
    const char* name;
    PngParts parts;
  };
  auto variant = [&](auto change) {
    PngParts parts = grey;
    change(parts);
    return parts;
  };
  const RefuseCase kCases[] = {
      {"palette image without a palette", variant([](PngParts& p) { p.colourType = 3; })},
      {"palette after the image data", variant([](PngParts& p) {
         p.colourType = 3;
         p.dataChunks = 0;
         p.chunksBeforeData = {{"IDAT", zlibCompress({0, 0, 0})}, {"PLTE", {1, 2, 3}}};
       })},
      {"palette of a length not made of entries", variant([](PngParts& p) {
         p.colourType = 3;
         p.chunksBeforeData = {{"PLTE", {1, 2, 3, 4}}};
       })},
      {"16-bit palette", variant([](PngParts& p) {
         p.colourType = 3;
         p.bitDepth = 16;
       })},
      {"2-bit RGB", variant([](PngParts& p) {
         p.colourType = 2;
         p.bitDepth = 2;
       })},
      {"unknown interlace method", variant([](PngParts& p) { p.interlace = 2; })},
      {"unknown critical chunk", variant([](PngParts& p) {
         p.chunksBeforeData = {{"ABCD", {}}};
       })},
      {"invalid filter type", variant([](PngParts& p) { p.filtered[0] = 5; })},
      {"too little image data", variant([](PngParts& p) { p.filtered.pop_back(); })},
      {"wider than the template library takes", variant([](PngParts& p) {
         p.width = 4097;
         p.filtered.resize(4098);
       })},
      {"taller than the template library takes", variant([](PngParts& p) {
         p.height = 4097;
         p.filtered.resize(3 * 4097);
       })},
  };
  for (const RefuseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes file = pngFile(c.parts);
    EXPECT_FALSE(decodePng(file.data(), file.size(), DecodeExtent::Pixels).has_value());
  }
  // The sides are refused from the header alone.
  const Bytes wide = pngFile(kCases[9].parts);
  EXPECT_FALSE(decodePng(wide.data(), wide.size(), DecodeExtent::SizeOnly).has_value());
}

// A small file whose image data inflate to far more than its image holds is
// refused once the image's bytes are full, not after inflating it all.
TEST(GeneralPng, StopsInflatingAtTheImagesSize) {
  PngParts bomb{64, 64, 8, 0, 0, {}, {}};
  bomb.filtered.assign(std::size_t{64} << 20, 0);  // 64 MiB of zeros: about 64 KiB compressed
  const Bytes file = pngFile(bomb);
  ASSERT_LT(file.size(), std::size_t{1} << 20);
  EXPECT_FALSE(decodePng(file.data(), file.size(), DecodeExtent::Pixels).has_value());
  EXPECT_FALSE(decode(file).has_value());
}

}  // namespace
