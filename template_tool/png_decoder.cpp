#include "png_decoder.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Larger images are left to the general decoder, whose own size limits then
// apply unchanged.
constexpr std::uint32_t kMaximumSide = 1u << 24;
constexpr std::size_t kMaximumFilteredBytes = std::size_t{1} << 28;

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t channels = 0;
  std::size_t sampleBytes = 0;
};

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

std::optional<Header> parseHeader(const unsigned char* fields) {
  Header header;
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

// Walks the chunks up to IEND and gathers the compressed image data. Any chunk
// that changes how the pixels read (palette, transparency, a critical chunk
// unknown here) or a file cut short ends the walk without a result.
std::optional<Header> collectImageData(const unsigned char* data, std::size_t size,
                                       std::vector<unsigned char>& compressed) {
  std::optional<Header> header;
  std::size_t position = sizeof kSignature;
  while (size - position >= 12) {
    const std::uint32_t length = bigEndian32(data + position);
    const unsigned char* type = data + position + 4;
    const unsigned char* body = data + position + 8;
    if (length > size - position - 12) return std::nullopt;
    const bool first = position == sizeof kSignature;
    position += 12 + std::size_t{length};

    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (!first || length != 13) return std::nullopt;
      header = parseHeader(body);
      if (!header) return std::nullopt;
    } else if (first) {
      return std::nullopt;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      compressed.insert(compressed.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      if (compressed.empty()) return std::nullopt;
      return header;
    } else if ((type[0] & 0x20) == 0) {
      return std::nullopt;  // a critical chunk such as PLTE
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

// Undoes one row's filter in place. `above` is the row above, already
// unfiltered; zeros for the first row. The first pixel has no left neighbour,
// which counts as zero.
bool unfilterRow(unsigned char filter, unsigned char* row, const unsigned char* above,
                 std::size_t length, std::size_t pixelBytes) {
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

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};

}  // namespace

bool hasPngSignature(const unsigned char* data, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

std::optional<FingerprintImage> decodePlainPng(const unsigned char* data, std::size_t size) {
  if (!hasPngSignature(data, size)) return std::nullopt;
  std::vector<unsigned char> compressed;
  const std::optional<Header> header = collectImageData(data, size, compressed);
  if (!header) return std::nullopt;

  const std::size_t pixelBytes = header->channels * header->sampleBytes;
  const std::size_t rowBytes = header->width * pixelBytes;
  const std::size_t filteredBytes = (rowBytes + 1) * header->height;
  std::vector<unsigned char> filtered(filteredBytes);
  const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  // Without a length to report, the call fails unless the stream holds
  // exactly the image's bytes and its checksum is right.
  if (libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                 filtered.data(), filteredBytes, nullptr) != LIBDEFLATE_SUCCESS) {
    return std::nullopt;
  }

  FingerprintImage image;
  image.width = static_cast<std::int32_t>(header->width);
  image.height = static_cast<std::int32_t>(header->height);
  image.pixels.resize(std::size_t{header->width} * header->height);
  const std::vector<unsigned char> zeros(rowBytes);
  const unsigned char* above = zeros.data();
  for (std::size_t y = 0; y < header->height; ++y) {
    unsigned char* row = filtered.data() + y * (rowBytes + 1);
    if (!unfilterRow(row[0], row + 1, above, rowBytes, pixelBytes)) return std::nullopt;
    above = row + 1;
    unsigned char* grey = image.pixels.data() + y * header->width;
    if (pixelBytes == 1) {
      std::memcpy(grey, row + 1, rowBytes);
    } else {
      for (std::size_t x = 0; x < header->width; ++x) grey[x] = row[1 + x * pixelBytes];
    }
  }
  return image;
}
