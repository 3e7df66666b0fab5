// SPDX-License-Identifier: MIT
// Image file bytes through qelo-cli's reading, as readImage takes them (the
// plain PNG decoder first, then every decoder by the file's signature), and
// the decoded image through the extractor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "extractor.h"
#include "image_input.h"
#include "png_decoder.h"

namespace {

// Extraction under the sanitizers costs some milliseconds even for the
// smallest image the library takes: larger images are decoded but not
// extracted, so that the run keeps its pace.
constexpr std::size_t kMaximumExtractedPixels = 96 * 96;

std::optional<FingerprintImage> decodeStream(const uint8_t* data, std::size_t size,
                                             DecodeExtent extent) {
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return std::nullopt;
  std::optional<FingerprintImage> image = decodeImageStream(file, extent);
  std::fclose(file);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  const std::optional<FingerprintImage> sizeOnly = decodeStream(data, size, DecodeExtent::SizeOnly);
  std::optional<FingerprintImage> image = decodePlainPng(data, size);
  if (!image) image = decodeStream(data, size, DecodeExtent::Pixels);
  if (!image) return 0;
  // Every decoder keeps to the sides it promises.
  if (image->width <= 0 || image->height <= 0 || image->width > kMaximumImageSide ||
      image->height > kMaximumImageSide ||
      image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) {
    __builtin_trap();
  }
  if (image->pixels.size() <= kMaximumExtractedPixels) {
    const qelo::FingerView view =
        qelo::extractMinutiae(image->pixels.data(), image->width, image->height);
    static_cast<void>(view);
  }
  static_cast<void>(sizeOnly);
  return 0;
}
