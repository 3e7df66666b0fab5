#include "png_decoder.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Reads `file` and checks each pixel against the first channel the general
// decoder reads.
void expectAgreesWithTheGeneralDecoder(const Bytes& file) {
  const std::optional<FingerprintImage> image = decode(file);
  ASSERT_TRUE(image.has_value());

  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<unsigned char, void (*)(void*)> reference(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels,
                            0),
      stbi_image_free);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(width * height));
  for (std::size_t index = 0; index < image->pixels.size(); ++index) {
    ASSERT_EQ(image->pixels[index], reference.get()[index * static_cast<std::size_t>(channels)])
        << "pixel " << index;
  }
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

}  // namespace
