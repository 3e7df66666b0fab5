// SPDX-License-Identifier: MIT
#include "png_decoder.h"

#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

constexpr auto kMaximumSide = static_cast<std::uint32_t>(kMaximumImageSide);
constexpr std::size_t kMaximumFilteredBytes = std::size_t{1} << 28;

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::size_t channelsOfColourType(unsigned char colourType) {
  switch (colourType) {
    case 0:
      return 1;  // grey
    case 2:
      return 3;  // RGB
    case 4:
      return 2;  // grey and alpha
    case 6:
      return 4;  // RGBA
    default:
      return 0;  // palette or invalid
  }
}

std::optional<PlainPngHeader> parseHeader(const unsigned char* fields) {
  PlainPngHeader header;
  header.width = bigEndian32(fields);
  header.height = bigEndian32(fields + 4);
  const unsigned char bitDepth = fields[8];
  header.channels = channelsOfColourType(fields[9]);
  const bool standardCoding = fields[10] == 0 && fields[11] == 0;  // deflate, adaptive filters
  const bool interlaced = fields[12] != 0;
  if (header.width == 0 || header.height == 0 || header.width > kMaximumSide ||
      header.height > kMaximumSide || (bitDepth != 8 && bitDepth != 16) || header.channels == 0 ||
      !standardCoding || interlaced) {
    return std::nullopt;
  }
  header.sampleBytes = bitDepth / 8u;
  const std::size_t rowBytes = header.width * header.channels * header.sampleBytes;
  if ((rowBytes + 1) > kMaximumFilteredBytes / header.height) return std::nullopt;
  return header;
}

// Walks the chunks after the header up to IEND and moves the bodies of the
// image data chunks to the front of `file`, one after the other; returns
// their length. A body never moves past its own place, so none is overwritten
// before it is moved. Any chunk that changes how the pixels read (palette,
// transparency, a critical chunk unknown here) or a file cut short ends the
// walk without a result.
std::optional<std::size_t> gatherImageData(unsigned char* file, std::size_t size) {
  std::size_t gathered = 0;
  std::size_t position = kPlainPngHeaderBytes;
  while (size - position >= 12) {
    const std::uint32_t length = bigEndian32(file + position);
    const unsigned char* type = file + position + 4;
    const unsigned char* body = file + position + 8;
    if (length > size - position - 12) return std::nullopt;
    position += 12 + std::size_t{length};

    if (std::memcmp(type, "IDAT", 4) == 0) {
      std::memmove(file + gathered, body, length);
      gathered += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      if (gathered == 0) return std::nullopt;
      return gathered;
    } else if ((type[0] & 0x20) == 0) {
      return std::nullopt;  // a critical chunk such as PLTE, or a second IHDR
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

unsigned char paethPredictor(int left, int above, int upperLeft) {
  const int toLeft = std::abs(above - upperLeft);
  const int toAbove = std::abs(left - upperLeft);
  const int toUpperLeft = std::abs(left + above - 2 * upperLeft);
  if (toLeft <= toAbove && toLeft <= toUpperLeft) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(toAbove <= toUpperLeft ? above : upperLeft);
}

// Filter types whose bytes depend on their left neighbour: each row is a
// chain of dependent steps.
constexpr unsigned char kSubFilter = 1;
constexpr unsigned char kAverageFilter = 3;
constexpr unsigned char kPaethFilter = 4;

bool dependsOnLeft(unsigned char filter) {
  return filter == kSubFilter || filter == kAverageFilter || filter == kPaethFilter;
}

// The prediction of filter type `Filter` for a pixel of one byte from its
// left, upper and upper left neighbours.
template <unsigned char Filter>
int predictGrey(int left, int up, int upperLeft) {
  static_assert(Filter == kSubFilter || Filter == kAverageFilter || Filter == kPaethFilter);
  if constexpr (Filter == kSubFilter) {
    static_cast<void>(up);
    static_cast<void>(upperLeft);
    return left;
  } else if constexpr (Filter == kAverageFilter) {
    static_cast<void>(upperLeft);
    return (left + up) >> 1;
  } else {
    // The predictor as comparisons of the left neighbour with bounds that
    // the row above sets ahead of it, so that each pixel waits for less:
    // with the rise r from upper left to above, where r >= 0, the left one
    // is chosen when it is at least the one above or at most upper left
    // - 2 r, else the one above when twice the left one is at least twice
    // upper left - r, else upper left. Where r < 0, each comparison turns
    // round. The same choice in every case.
    const int rise = up - upperLeft;
    const int falls = rise < 0;
    const int towardsAbove = up + falls;
    const int beyondUpperLeft = upperLeft - 2 * rise - falls;
    const int between = 2 * upperLeft - rise + falls;
    const int leftWins = ((left >= towardsAbove) ^ falls) | ((left <= beyondUpperLeft) ^ falls);
    const int aboveWins = (2 * left >= between) ^ falls;
    // Chosen by masks: the compiler would branch on a choice, which pixel
    // noise makes hard to foresee.
    const int other = upperLeft ^ ((up ^ upperLeft) & -aboveWins);
    return other ^ ((left ^ other) & -leftWins);
  }
}

// Undoes the filter of a row of one byte a pixel whose bytes depend on their
// left neighbour, which is the byte just written: kept in a register, it
// need not be read back from memory, which waits for the store.
template <unsigned char Filter>
void unfilterGreyRow(unsigned char* row, const unsigned char* above, std::size_t length) {
  int left = 0;
  int upperLeft = 0;
  for (std::size_t index = 0; index < length; ++index) {
    // The first row's filter by the left neighbour alone has no row above.
    const int up = Filter == kSubFilter ? 0 : above[index];
    left = (row[index] + predictGrey<Filter>(left, up, upperLeft)) & 0xff;
    row[index] = static_cast<unsigned char>(left);
    upperLeft = up;
  }
}

bool unfilterGreyRow(unsigned char filter, unsigned char* row, const unsigned char* above,
                     std::size_t length) {
  switch (filter) {
    case kSubFilter:
      unfilterGreyRow<kSubFilter>(row, above, length);
      return true;
    case kAverageFilter:
      unfilterGreyRow<kAverageFilter>(row, above, length);
      return true;
    case kPaethFilter:
      unfilterGreyRow<kPaethFilter>(row, above, length);
      return true;
    default:
      return false;
  }
}

// Undoes the filters of two rows of one byte a pixel, `first` (of filter type
// First, below `above`) and `second` (of type Second, below `first`), one
// pixel of each in turn, the second row a pixel behind. Each row is a chain
// of steps that each wait for the one before; two chains side by side keep
// the processor busy while either waits, about halving the time of the two.
// The second row's upper neighbours are the first row's latest two bytes,
// kept in registers.
template <unsigned char First, unsigned char Second>
void unfilterGreyRowPair(unsigned char* first, const unsigned char* above, unsigned char* second,
                         std::size_t length) {
  int firstLeft = (first[0] + predictGrey<First>(0, above[0], 0)) & 0xff;
  first[0] = static_cast<unsigned char>(firstLeft);
  int firstUpperLeft = above[0];
  int secondLeft = 0;
  int secondUpperLeft = 0;
  for (std::size_t index = 1; index < length; ++index) {
    const int previousFirst = firstLeft;
    const int up = above[index];
    firstLeft = (first[index] + predictGrey<First>(firstLeft, up, firstUpperLeft)) & 0xff;
    first[index] = static_cast<unsigned char>(firstLeft);
    firstUpperLeft = up;
    secondLeft =
        (second[index - 1] + predictGrey<Second>(secondLeft, previousFirst, secondUpperLeft)) &
        0xff;
    second[index - 1] = static_cast<unsigned char>(secondLeft);
    secondUpperLeft = previousFirst;
  }
  second[length - 1] = static_cast<unsigned char>(
      second[length - 1] + predictGrey<Second>(secondLeft, firstLeft, secondUpperLeft));
}

template <unsigned char First>
void unfilterGreyRowPair(unsigned char secondFilter, unsigned char* first,
                         const unsigned char* above, unsigned char* second, std::size_t length) {
  switch (secondFilter) {
    case kSubFilter:
      return unfilterGreyRowPair<First, kSubFilter>(first, above, second, length);
    case kAverageFilter:
      return unfilterGreyRowPair<First, kAverageFilter>(first, above, second, length);
    default:
      return unfilterGreyRowPair<First, kPaethFilter>(first, above, second, length);
  }
}

// The same for filter types known to depend on the left neighbour.
void unfilterGreyRowPair(unsigned char firstFilter, unsigned char secondFilter,
                         unsigned char* first, const unsigned char* above, unsigned char* second,
                         std::size_t length) {
  switch (firstFilter) {
    case kSubFilter:
      return unfilterGreyRowPair<kSubFilter>(secondFilter, first, above, second, length);
    case kAverageFilter:
      return unfilterGreyRowPair<kAverageFilter>(secondFilter, first, above, second, length);
    default:
      return unfilterGreyRowPair<kPaethFilter>(secondFilter, first, above, second, length);
  }
}

// Undoes one row's filter in place. `above` is the row above, already
// unfiltered. The first pixel has no left neighbour, which counts as zero.
bool unfilterRow(unsigned char filter, unsigned char* row, const unsigned char* above,
                 std::size_t length, std::size_t pixelBytes) {
  if (pixelBytes == 1 && dependsOnLeft(filter)) return unfilterGreyRow(filter, row, above, length);
  const std::size_t firstPixel = pixelBytes < length ? pixelBytes : length;
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t index = pixelBytes; index < length; ++index) {
        row[index] = static_cast<unsigned char>(row[index] + row[index - pixelBytes]);
      }
      return true;
    case 2:
      for (std::size_t index = 0; index < length; ++index) {
        row[index] = static_cast<unsigned char>(row[index] + above[index]);
      }
      return true;
    case 3:
      for (std::size_t index = 0; index < firstPixel; ++index) {
        row[index] = static_cast<unsigned char>(row[index] + (above[index] >> 1));
      }
      for (std::size_t index = pixelBytes; index < length; ++index) {
        const unsigned sum = unsigned{row[index - pixelBytes]} + unsigned{above[index]};
        row[index] = static_cast<unsigned char>(row[index] + (sum >> 1));
      }
      return true;
    case 4:
      for (std::size_t index = 0; index < firstPixel; ++index) {
        row[index] = static_cast<unsigned char>(row[index] + above[index]);
      }
      for (std::size_t index = pixelBytes; index < length; ++index) {
        row[index] = static_cast<unsigned char>(
            row[index] +
            paethPredictor(row[index - pixelBytes], above[index], above[index - pixelBytes]));
      }
      return true;
    default:
      return false;
  }
}

// Undoes the first row's filter in place; the row above it counts as zeros,
// so that filtering by the row above adds nothing and the Paeth predictor
// always picks the left neighbour.
bool unfilterFirstRow(unsigned char filter, unsigned char* row, std::size_t length,
                      std::size_t pixelBytes) {
  switch (filter) {
    case 0:
    case 2:
      return true;
    case 1:
    case 4:
      return unfilterRow(1, row, nullptr, length, pixelBytes);
    case 3:
      for (std::size_t index = pixelBytes; index < length; ++index) {
        row[index] = static_cast<unsigned char>(row[index] + (row[index - pixelBytes] >> 1));
      }
      return true;
    default:
      return false;
  }
}

// The layout of a PNG file of any kind, from its header chunk.
struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bitDepth = 0;
  unsigned char colourType = 0;
  std::size_t samples = 0;  // per pixel: 1 for a palette index
  bool interlaced = false;
  std::size_t bitsPerPixel() const { return std::size_t{bitDepth} * samples; }
  // The distance of a byte from the one its filter predicts it by.
  std::size_t filterStep() const { return bitsPerPixel() < 8 ? 1 : bitsPerPixel() / 8; }
  std::size_t rowBytes(std::uint32_t pixels) const {
    return (std::size_t{pixels} * bitsPerPixel() + 7) / 8;
  }
};

constexpr unsigned char kPaletteColour = 3;

bool validDepth(unsigned char colourType, unsigned bitDepth) {
  switch (colourType) {
    case 0:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case kPaletteColour:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
      return bitDepth == 8 || bitDepth == 16;
    default:
      return false;
  }
}

std::optional<PngLayout> readLayout(const unsigned char* data, std::size_t size) {
  if (size < kPlainPngHeaderBytes || !hasPngSignature(data, size) ||
      bigEndian32(data + sizeof kSignature) != 13 ||
      std::memcmp(data + sizeof kSignature + 4, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const unsigned char* fields = data + sizeof kSignature + 8;
  PngLayout layout;
  layout.width = bigEndian32(fields);
  layout.height = bigEndian32(fields + 4);
  layout.bitDepth = fields[8];
  layout.colourType = fields[9];
  layout.samples = layout.colourType == kPaletteColour ? 1 : channelsOfColourType(fields[9]);
  layout.interlaced = fields[12] == 1;
  if (layout.width == 0 || layout.height == 0 || layout.width > kMaximumSide ||
      layout.height > kMaximumSide || !validDepth(layout.colourType, fields[8]) ||
      fields[10] != 0 || fields[11] != 0 || fields[12] > 1) {
    return std::nullopt;
  }
  return layout;
}

// One pass of an interlaced image (or the whole image): the pixels at
// (xStart + i xStep, yStart + j yStep).
struct Pass {
  std::uint32_t xStart, yStart, xStep, yStep;
  std::uint32_t width(std::uint32_t imageWidth) const {
    return imageWidth > xStart ? (imageWidth - xStart + xStep - 1) / xStep : 0;
  }
  std::uint32_t height(std::uint32_t imageHeight) const {
    return imageHeight > yStart ? (imageHeight - yStart + yStep - 1) / yStep : 0;
  }
};
constexpr Pass kWholeImage[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

template <typename Action>
void forEachPass(const PngLayout& layout, Action action) {
  if (layout.interlaced) {
    for (const Pass& pass : kAdam7) action(pass);
  } else {
    action(kWholeImage[0]);
  }
}

std::size_t filteredBytesOf(const PngLayout& layout) {
  std::size_t total = 0;
  forEachPass(layout, [&](const Pass& pass) {
    const std::uint32_t width = pass.width(layout.width);
    const std::uint32_t height = pass.height(layout.height);
    if (width > 0 && height > 0) total += (layout.rowBytes(width) + 1) * height;
  });
  return total;
}

// The image data and the palette's reds of a PNG file, gathered by walking its
// chunks up to IEND; nothing when a chunk runs past the end, the file ends
// before IEND, a critical chunk unknown here turns up, or a palette image
// lacks its palette.
struct PngContent {
  Bytes imageData;
  std::array<unsigned char, 256> paletteReds{};  // 0 beyond the palette
};

std::optional<PngContent> gatherContent(const unsigned char* data, std::size_t size,
                                        const PngLayout& layout) {
  PngContent content;
  bool sawPalette = false;
  std::size_t position = kPlainPngHeaderBytes;
  while (size - position >= 12) {
    const std::uint32_t length = bigEndian32(data + position);
    const unsigned char* type = data + position + 4;
    const unsigned char* body = data + position + 8;
    if (length > size - position - 12) return std::nullopt;
    position += 12 + std::size_t{length};

    if (std::memcmp(type, "IDAT", 4) == 0) {
      content.imageData.insert(content.imageData.end(), body, body + length);
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 3 * 256 || !content.imageData.empty()) return std::nullopt;
      for (std::uint32_t entry = 0; entry < length / 3; ++entry) {
        content.paletteReds[entry] = body[3 * entry];
      }
      sawPalette = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      if (content.imageData.empty()) return std::nullopt;
      if (layout.colourType == kPaletteColour && !sawPalette) return std::nullopt;
      return content;
    } else if ((type[0] & 0x20) == 0) {
      return std::nullopt;  // a critical chunk unknown here, or a second IHDR
    }
  }
  return std::nullopt;
}

// The first sample of pixel `x` of an unfiltered row, as an 8-bit value.
unsigned char firstSample(const unsigned char* row, std::size_t x, const PngLayout& layout,
                          const PngContent& content) {
  if (layout.bitDepth >= 8) {
    const unsigned char value = row[x * layout.bitsPerPixel() / 8];  // high byte of 16 bits
    return layout.colourType == kPaletteColour ? content.paletteReds[value] : value;
  }
  const std::size_t bit = x * layout.bitDepth;
  const unsigned mask = (1u << layout.bitDepth) - 1;
  const unsigned value = (row[bit / 8] >> (8 - layout.bitDepth - bit % 8)) & mask;
  if (layout.colourType == kPaletteColour) return content.paletteReds[value];
  return static_cast<unsigned char>(value * (255 / mask));
}

// Undoes the filters of one pass, rows in place, and writes the first sample
// of each of its pixels to its place in `grey`; false at an unknown filter.
bool decodePass(unsigned char* filtered, const Pass& pass, const PngLayout& layout,
                const PngContent& content, std::vector<unsigned char>& grey) {
  const std::uint32_t width = pass.width(layout.width);
  const std::uint32_t height = pass.height(layout.height);
  const std::size_t rowBytes = layout.rowBytes(width);
  const std::size_t step = layout.filterStep();
  for (std::uint32_t y = 0; y < height; ++y) {
    unsigned char* row = filtered + y * (rowBytes + 1);
    const bool unfiltered = y == 0 ? unfilterFirstRow(row[0], row + 1, rowBytes, step)
                                   : unfilterRow(row[0], row + 1, row - rowBytes, rowBytes, step);
    if (!unfiltered) return false;
    unsigned char* target =
        grey.data() + std::size_t{pass.yStart + y * pass.yStep} * layout.width + pass.xStart;
    for (std::uint32_t x = 0; x < width; ++x) {
      target[std::size_t{x} * pass.xStep] = firstSample(row + 1, x, layout, content);
    }
  }
  return true;
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};

}  // namespace

bool hasPngSignature(const unsigned char* data, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

std::optional<PlainPngHeader> readPlainPngHeader(const unsigned char* data, std::size_t size) {
  static_assert(kPlainPngHeaderBytes == sizeof kSignature + 12 + 13);
  if (size < kPlainPngHeaderBytes || !hasPngSignature(data, size) ||
      bigEndian32(data + sizeof kSignature) != 13 ||
      std::memcmp(data + sizeof kSignature + 4, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  return parseHeader(data + sizeof kSignature + 8);
}

bool decodePlainPngInPlace(unsigned char* file, std::size_t size, const PlainPngHeader& header,
                           std::vector<unsigned char>& pixels) {
  if (size < kPlainPngHeaderBytes) return false;
  const std::optional<std::size_t> compressedBytes = gatherImageData(file, size);
  if (!compressedBytes) return false;
  const std::size_t pixelBytes = header.channels * header.sampleBytes;
  const std::size_t rowBytes = header.width * pixelBytes;
  const std::size_t filteredBytes = header.filteredBytes();
  if (pixels.size() != filteredBytes) return false;
  {
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
    // Without a length to report, the call fails unless the stream holds
    // exactly the image's bytes and its checksum is right.
    if (libdeflate_zlib_decompress(decompressor.get(), file, *compressedBytes, pixels.data(),
                                   filteredBytes, nullptr) != LIBDEFLATE_SUCCESS) {
      return false;
    }
  }

  // Each row is unfiltered where it was inflated, against the whole row
  // above; only then does the row above give up its grey values to the
  // image's place for it, which always lies before the rows still filtered.
  unsigned char* const data = pixels.data();
  auto keepGrey = [&](std::size_t y) {
    const unsigned char* row = data + y * (rowBytes + 1) + 1;
    unsigned char* grey = data + y * header.width;
    if (pixelBytes == 1) {
      std::memmove(grey, row, rowBytes);
    } else {
      for (std::size_t x = 0; x < header.width; ++x) grey[x] = row[x * pixelBytes];
    }
  };
  if (!unfilterFirstRow(data[0], data + 1, rowBytes, pixelBytes)) return false;
  for (std::size_t y = 1; y < header.height;) {
    unsigned char* row = data + y * (rowBytes + 1);
    unsigned char* next = row + rowBytes + 1;
    if (pixelBytes == 1 && y + 1 < header.height && dependsOnLeft(row[0]) &&
        dependsOnLeft(next[0])) {
      unfilterGreyRowPair(row[0], next[0], row + 1, row - rowBytes, next + 1, rowBytes);
      keepGrey(y - 1);
      keepGrey(y);
      y += 2;
      continue;
    }
    if (!unfilterRow(row[0], row + 1, row - rowBytes, rowBytes, pixelBytes)) return false;
    keepGrey(y - 1);
    ++y;
  }
  keepGrey(header.height - 1);
  pixels.resize(std::size_t{header.width} * header.height);
  // Several bytes a pixel leave most of the buffer unused: the grey image
  // moves to one of its own size, and the extractor reuses the rest.
  if (pixelBytes > 1) pixels.shrink_to_fit();
  return true;
}

std::optional<FingerprintImage> decodePlainPng(const unsigned char* data, std::size_t size) {
  const std::optional<PlainPngHeader> header = readPlainPngHeader(data, size);
  if (!header) return std::nullopt;
  FingerprintImage image;
  image.width = static_cast<std::int32_t>(header->width);
  image.height = static_cast<std::int32_t>(header->height);
  image.pixels.resize(header->filteredBytes());
  std::vector<unsigned char> file(data, data + size);
  if (!decodePlainPngInPlace(file.data(), file.size(), *header, image.pixels)) return std::nullopt;
  return image;
}

std::optional<FingerprintImage> decodePng(const unsigned char* data, std::size_t size,
                                          DecodeExtent extent) {
  const std::optional<PngLayout> layout = readLayout(data, size);
  if (!layout) return std::nullopt;
  FingerprintImage image;
  image.width = static_cast<std::int32_t>(layout->width);
  image.height = static_cast<std::int32_t>(layout->height);
  if (extent == DecodeExtent::SizeOnly) return image;

  const std::optional<PngContent> content = gatherContent(data, size, *layout);
  if (!content) return std::nullopt;
  Bytes filtered(filteredBytesOf(*layout));
  {
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
    // Fails as soon as the stream would overflow the image's bytes, however
    // much more it holds.
    if (libdeflate_zlib_decompress(decompressor.get(), content->imageData.data(),
                                   content->imageData.size(), filtered.data(), filtered.size(),
                                   nullptr) != LIBDEFLATE_SUCCESS) {
      return std::nullopt;
    }
  }
  image.pixels.resize(std::size_t{layout->width} * layout->height);
  unsigned char* passData = filtered.data();
  bool decoded = true;
  forEachPass(*layout, [&](const Pass& pass) {
    const std::uint32_t width = pass.width(layout->width);
    const std::uint32_t height = pass.height(layout->height);
    if (!decoded || width == 0 || height == 0) return;
    decoded = decodePass(passData, pass, *layout, *content, image.pixels);
    passData += (layout->rowBytes(width) + 1) * height;
  });
  if (!decoded) return std::nullopt;
  return image;
}
