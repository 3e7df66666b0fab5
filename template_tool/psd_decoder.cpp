// SPDX-License-Identifier: MIT
// PSD files were read by the general decoder (stb_image), whose removal of
// the white matte converts an out-of-range float to an 8-bit integer, which is
// undefined. Debian packages no library made for PSD files that fits a
// program this lean, so this small decoder reads what that one read, pixel
// for pixel, with that result held to the range of a byte.
#include "psd_decoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kPsdSignature = 0x38425053;  // "8BPS"
constexpr unsigned kRgbColourMode = 3;
constexpr unsigned kReadChannels = 4;  // red, green, blue, alpha
constexpr unsigned kAlphaChannel = 3;

// The bytes of a stream, read big-endian, zero past its end as the general
// decoder read them.
class PsdStream {
 public:
  explicit PsdStream(std::FILE* file) : file_(file) {}
  PsdStream(const PsdStream&) = delete;
  PsdStream& operator=(const PsdStream&) = delete;

  unsigned byte() {
    if (position_ == end_ && !refill()) return 0;
    return buffer_[position_++];
  }
  unsigned twoBytes() {
    const unsigned high = byte();
    return (high << 8) | byte();
  }
  std::uint32_t fourBytes() {
    const std::uint32_t high = twoBytes();
    return (high << 16) | twoBytes();
  }

  // A count of 2^31 or more (negative to the general decoder) goes to the
  // end: there its reader from memory went to the end of the file, its reader
  // from a file only to the end of its 128-byte buffer, which depends on
  // where the buffer happened to start.
  void skip(std::uint32_t count) {
    if (count >= 0x80000000U) {
      position_ = end_ = 0;
      ended_ = true;
      return;
    }
    const std::size_t buffered = end_ - position_;
    if (count <= buffered) {
      position_ += count;
      return;
    }
    position_ = end_ = 0;
    // A seek past the end reads nothing more; a stream that cannot seek
    // there (a memory stream) has no more either.
    if (std::fseek(file_, static_cast<long>(count - buffered), SEEK_CUR) != 0) ended_ = true;
  }

 private:
  bool refill() {
    if (ended_) return false;
    end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    position_ = 0;
    if (end_ == 0) ended_ = true;
    return end_ > 0;
  }

  std::FILE* file_;
  unsigned char buffer_[16384];
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// Decodes one channel's PackBits runs of `count` bytes into `target` (null:
// read and dropped). False when a run overruns the channel, which the
// general decoder refused. Runs do not stop at rows. Past the end of the
// stream every header byte reads as a literal run of one zero, so a file cut
// short ends in black.
bool decodePackBits(PsdStream& in, unsigned char* target, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const unsigned header = in.byte();
    if (header == 128) continue;  // no operation
    const std::size_t left = count - done;
    if (header < 128) {
      const std::size_t length = header + 1;
      if (length > left) return false;
      for (std::size_t index = 0; index < length; ++index) {
        const auto value = static_cast<unsigned char>(in.byte());
        if (target != nullptr) target[done + index] = value;
      }
      done += length;
    } else {
      const std::size_t length = 257 - header;
      if (length > left) return false;
      const auto value = static_cast<unsigned char>(in.byte());
      if (target != nullptr) std::memset(target + done, value, length);
      done += length;
    }
  }
  return true;
}

// Reads one channel of `count` raw samples, keeping the first byte of each
// (the high byte of a 16-bit sample).
void readRawChannel(PsdStream& in, unsigned char* target, std::size_t count,
                    std::size_t sampleBytes) {
  for (std::size_t index = 0; index < count; ++index) {
    target[index] = static_cast<unsigned char>(in.byte());
    if (sampleBytes == 2) in.byte();
  }
}

// The general decoder's matte removal for a partly transparent pixel, in its
// float steps: value / a + 255 (1 - 1 / a). Dark values of low alpha give
// results far below 0; those become 0, values from 255 up 255.
unsigned char withoutWhiteMatte(unsigned char value, unsigned char alpha) {
  const float a = alpha / 255.0f;
  const float reciprocal = 1.0f / a;
  const float offset = 255.0f * (1 - reciprocal);
  const float result = static_cast<float>(value) * reciprocal + offset;
  if (!(result > 0.0f)) return 0;
  if (result >= 255.0f) return 255;
  return static_cast<unsigned char>(result);
}

}  // namespace

bool hasPsdSignature(const unsigned char* data, std::size_t size) {
  return size >= 4 && data[0] == '8' && data[1] == 'B' && data[2] == 'P' && data[3] == 'S';
}

std::optional<FingerprintImage> decodePsd(std::FILE* file, DecodeExtent extent) {
  PsdStream in(file);
  if (in.fourBytes() != kPsdSignature || in.twoBytes() != 1) return std::nullopt;
  in.skip(6);  // reserved
  const unsigned channelCount = in.twoBytes();
  if (channelCount > 16) return std::nullopt;
  const std::uint32_t height = in.fourBytes();
  const std::uint32_t width = in.fourBytes();
  const unsigned depth = in.twoBytes();
  if (depth != 8 && depth != 16) return std::nullopt;
  if (in.twoBytes() != kRgbColourMode) return std::nullopt;
  const auto largest = static_cast<std::uint32_t>(kMaximumImageSide);
  if (width == 0 || height == 0 || width > largest || height > largest) return std::nullopt;
  FingerprintImage image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  if (extent == DecodeExtent::SizeOnly) return image;

  // Colour mode data, image resources, layer and mask information.
  for (int section = 0; section < 3; ++section) in.skip(in.fourBytes());
  const unsigned compression = in.twoBytes();
  if (compression > 1) return std::nullopt;

  const std::size_t pixelCount = std::size_t{width} * height;
  const bool hasAlpha = channelCount >= kReadChannels;
  // A channel the file lacks is black; only red and alpha are kept, the
  // alpha only where the file has one.
  image.pixels.assign(pixelCount, 0);
  std::vector<unsigned char> alpha(hasAlpha ? pixelCount : 0);
  const unsigned channelsRead = hasAlpha ? kReadChannels : channelCount;
  if (compression == 1) {
    // Each row's byte count, which the runs do not need.
    in.skip(static_cast<std::uint32_t>(height * channelCount * 2));
    for (unsigned channel = 0; channel < channelsRead; ++channel) {
      unsigned char* target = channel == 0               ? image.pixels.data()
                              : channel == kAlphaChannel ? alpha.data()
                                                         : nullptr;
      if (!decodePackBits(in, target, pixelCount)) return std::nullopt;
    }
  } else {
    const std::size_t sampleBytes = depth / 8;
    for (unsigned channel = 0; channel < channelsRead; ++channel) {
      if (channel == 0) {
        readRawChannel(in, image.pixels.data(), pixelCount, sampleBytes);
      } else if (channel == kAlphaChannel) {
        readRawChannel(in, alpha.data(), pixelCount, sampleBytes);
      } else {
        in.skip(static_cast<std::uint32_t>(pixelCount * sampleBytes));
      }
    }
  }
  if (hasAlpha) {
    for (std::size_t index = 0; index < pixelCount; ++index) {
      if (alpha[index] != 0 && alpha[index] != 255) {
        image.pixels[index] = withoutWhiteMatte(image.pixels[index], alpha[index]);
      }
    }
  }
  return image;
}
