// SPDX-License-Identifier: MIT
#include "image_input.h"

#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "file_system.h"
#include "jpeg_decoder.h"
#include "png_decoder.h"
#include "psd_decoder.h"
#include "tiff_decoder.h"

void checkImagePaths(const std::vector<std::filesystem::path>& images) {
  for (const std::filesystem::path& path : images) {
    if (!std::filesystem::is_regular_file(std::filesystem::status(path))) {
      throw std::runtime_error("Bad image file or path: " + path.string());
    }
  }
}

std::vector<unsigned char> firstChannel(const unsigned char* decoded, std::size_t pixelCount,
                                        int channels) {
  if (channels == 1) return std::vector<unsigned char>(decoded, decoded + pixelCount);
  std::vector<unsigned char> grey(pixelCount);
  const auto stride = static_cast<std::size_t>(channels);
  for (std::size_t index = 0; index < pixelCount; ++index) {
    grey[index] = decoded[index * stride];
  }
  return grey;
}

namespace {

// Bigger PNG files go to the general PNG decoder.
constexpr std::uint64_t kMaximumWholePngBytes = 64L << 20;

// No PNG file of an image the tool takes needs more: its image data inflate
// to at most 4096 rows of 1 + 4096 × 8 bytes, 128 MiB, and their compressed
// form is hardly larger.
constexpr long kMaximumPngFileBytes = 256L << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::runtime_error unreadable(const std::filesystem::path& path) {
  return std::runtime_error("Failed to read an image from file: " + path.string());
}

// Closes a file when the scope is left.
class FileCloserOnExit {
 public:
  explicit FileCloserOnExit(file_system::FileHandle file) : file_(file) {}
  FileCloserOnExit(const FileCloserOnExit&) = delete;
  FileCloserOnExit& operator=(const FileCloserOnExit&) = delete;
  ~FileCloserOnExit() { file_system::closeFile(file_); }

 private:
  file_system::FileHandle file_;
};

// Decodes the file at `path` when it is a PNG file of moderate size and of
// the plain kind; nothing for any other file. The image's buffer is taken
// before the file's, so that the file's memory, freed last, lies on top of
// the heap for the extractor to reuse.
std::optional<FingerprintImage> readPlainPng(const std::filesystem::path& path) {
  file_system::FileHandle descriptor = file_system::kNoFile;
  if (!file_system::openForReading(path, descriptor)) return std::nullopt;
  const FileCloserOnExit closer(descriptor);
  const std::optional<std::uint64_t> fileSize = file_system::regularFileSize(descriptor);
  if (!fileSize || *fileSize < kPlainPngHeaderBytes || *fileSize > kMaximumWholePngBytes) {
    return std::nullopt;
  }
  unsigned char start[kPlainPngHeaderBytes];
  if (!file_system::readAll(descriptor, start, sizeof start)) return std::nullopt;
  const std::optional<PlainPngHeader> header = readPlainPngHeader(start, sizeof start);
  if (!header) return std::nullopt;

  FingerprintImage image;
  image.width = static_cast<int32_t>(header->width);
  image.height = static_cast<int32_t>(header->height);
  image.pixels.resize(header->filteredBytes());
  const auto size = static_cast<std::size_t>(*fileSize);
  const std::unique_ptr<unsigned char[]> file(new unsigned char[size]);
  std::memcpy(file.get(), start, sizeof start);
  if (!file_system::readAll(descriptor, file.get() + sizeof start, size - sizeof start) ||
      !decodePlainPngInPlace(file.get(), size, *header, image.pixels)) {
    return std::nullopt;
  }
  return image;
}

// Reads the rest of `file` whole when it holds at most `limit` bytes.
std::optional<std::vector<unsigned char>> readRest(std::FILE* file, long limit) {
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(file);
  if (end < start || end - start > limit || std::fseek(file, start, SEEK_SET) != 0) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(end - start));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
  return bytes;
}

std::optional<FingerprintImage> decodePngStream(std::FILE* file, DecodeExtent extent) {
  if (extent == DecodeExtent::SizeOnly) {
    unsigned char header[kPlainPngHeaderBytes];
    const std::size_t count = std::fread(header, 1, sizeof header, file);
    return decodePng(header, count, extent);
  }
  const std::optional<std::vector<unsigned char>> bytes = readRest(file, kMaximumPngFileBytes);
  if (!bytes) return std::nullopt;
  return decodePng(bytes->data(), bytes->size(), extent);
}

// Radiance HDR files reach the general decoder through this reader, which
// serves the file and then newlines without end. Past the end of a file the
// decoder itself reads zeros, which its run-length decoding takes for empty
// runs without end, and a flat file cut short leaves pixels undefined; a
// newline ends every header line, starts no run-length scanline and counts
// as ten literal bytes in one, so a file cut short ends with pixels of
// exponent 10: black.
int readPaddedWithNewlines(void* file, char* data, int size) {
  const std::size_t count =
      std::fread(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(file));
  std::memset(data + count, '\n', static_cast<std::size_t>(size) - count);
  return size;
}
void skipInPaddedFile(void* file, int count) {
  std::fseek(static_cast<std::FILE*>(file), count, SEEK_CUR);
}
int neverAtTheEnd(void*) { return 0; }
const stbi_io_callbacks kNewlinePaddedFile = {readPaddedWithNewlines, skipInPaddedFile,
                                              neverAtTheEnd};

bool startsLikeHdr(std::FILE* file) {
  char start[2] = {};
  const long position = std::ftell(file);
  const std::size_t count = std::fread(start, 1, sizeof start, file);
  return std::fseek(file, position, SEEK_SET) == 0 && count == 2 && start[0] == '#' &&
         start[1] == '?';
}

// The general decoder reads a PGM or PPM header's numbers into an int
// without a bound, so a long one overflows. No number above 65535 is of use:
// sides above 4096 and sample maxima above 65535 are refused in any case.
// This walks the header as the decoder does (blanks, comments to the end of
// their line, digits) and refuses such a file before the decoder sees it.
bool pnmHeaderNumbersFit(std::FILE* file) {
  const long start = std::ftell(file);
  if (start < 0) return false;
  const int magic = std::fgetc(file);
  const int kind = std::fgetc(file);
  bool fit = true;
  if (magic == 'P' && (kind == '5' || kind == '6')) {
    const auto blank = [](int c) {
      return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    int c = std::fgetc(file);
    for (int number = 0; number < 3 && fit; ++number) {
      for (;;) {
        while (blank(c)) c = std::fgetc(file);
        if (c != '#') break;
        while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(file);
      }
      long value = 0;
      for (; c >= '0' && c <= '9'; c = std::fgetc(file)) {
        value = value * 10 + (c - '0');
        if (value > 65535) {
          fit = false;
          break;
        }
      }
    }
  }
  return std::fseek(file, start, SEEK_SET) == 0 && fit;
}

// Every other format goes to the general decoder, built to refuse sides
// above kMaximumImageSide before it allocates and to hand out zeroed memory.
std::optional<FingerprintImage> decodeWithStb(std::FILE* file, DecodeExtent extent) {
  int width = 0;
  int height = 0;
  int channels = 0;
  const bool hdr = startsLikeHdr(file);
  if (!pnmHeaderNumbersFit(file)) return std::nullopt;
  if (extent == DecodeExtent::SizeOnly) {
    const int known =
        hdr ? stbi_info_from_callbacks(&kNewlinePaddedFile, file, &width, &height, &channels)
            : stbi_info_from_file(file, &width, &height, &channels);
    if (known == 0 || width <= 0 || height <= 0 || width > kMaximumImageSide ||
        height > kMaximumImageSide) {
      return std::nullopt;
    }
    FingerprintImage image;
    image.width = width;
    image.height = height;
    return image;
  }
  // A 16-bit PGM or PPM file holds each sample high byte first; the decoder
  // keeps its samples in that order but reduces them to 8 bits as if they
  // were in the machine's, which gives the low byte. Read at 16 bits, the
  // high byte of each sample is its first in memory.
  const long start = std::ftell(file);
  const bool startsLikePnm = std::fgetc(file) == 'P';
  if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return std::nullopt;
  const bool sixteenBitPnm = startsLikePnm && stbi_is_16_bit_from_file(file) != 0;
  // The decoded copy is dropped as soon as the grey copy exists, so a run
  // never holds more than one decoded image.
  const std::unique_ptr<unsigned char, void (*)(void*)> decoded(
      sixteenBitPnm ? reinterpret_cast<unsigned char*>(
                          stbi_load_from_file_16(file, &width, &height, &channels, 0))
      : hdr ? stbi_load_from_callbacks(&kNewlinePaddedFile, file, &width, &height, &channels, 0)
            : stbi_load_from_file(file, &width, &height, &channels, 0),
      stbi_image_free);
  if (!decoded || width <= 0 || height <= 0 || channels <= 0) return std::nullopt;
  FingerprintImage image;
  image.width = width;
  image.height = height;
  image.pixels = firstChannel(decoded.get(),
                              static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              sixteenBitPnm ? 2 * channels : channels);
  return image;
}

}  // namespace

std::optional<FingerprintImage> decodeImageStream(std::FILE* file, DecodeExtent extent) {
  unsigned char start[8] = {};
  const long position = std::ftell(file);
  const std::size_t count = std::fread(start, 1, sizeof start, file);
  if (position < 0 || std::fseek(file, position, SEEK_SET) != 0) return std::nullopt;
  if (hasPngSignature(start, count)) return decodePngStream(file, extent);
  if (hasJpegSignature(start, count)) return decodeJpeg(file, extent);
  // No file that starts like a TIFF file is read by the general decoder: its
  // only format without a signature, TGA, takes no second byte above 1.
  if (hasTiffSignature(start, count)) return decodeTiff(file, extent);
  // The general decoder took every file with this signature for PSD, so no
  // other format of its is lost.
  if (hasPsdSignature(start, count)) return decodePsd(file, extent);
  return decodeWithStb(file, extent);
}

std::optional<FingerprintImage> decodeImageFile(const std::filesystem::path& path,
                                                DecodeExtent extent) {
  if (extent == DecodeExtent::Pixels) {
    if (std::optional<FingerprintImage> image = readPlainPng(path)) return image;
  }
  const std::unique_ptr<std::FILE, FileCloser> file(file_system::openStream(path));
  if (!file) return std::nullopt;
  return decodeImageStream(file.get(), extent);
}

FingerprintImage readImage(const std::filesystem::path& path) {
  if (std::optional<FingerprintImage> image = decodeImageFile(path)) return std::move(*image);
  throw unreadable(path);
}
