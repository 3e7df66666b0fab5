// SPDX-License-Identifier: MIT
// jpeg_decoder.h declares the size_t and FILE that jpeglib.h needs, and
// jpeglib.h comes before jerror.h.
#include "jpeg_decoder.h"
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

namespace {

// A progressive file may repeat its scans without end, each one a pass over
// the whole image: the JPEG library's own advice for untrusted input is to cap
// them. Encoders write about ten.
constexpr int kMaximumScans = 500;

struct ErrorManager {
  jpeg_error_mgr library;  // first: the library hands back a pointer to it
  std::jmp_buf failure;
};

[[noreturn]] void leaveDecoding(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->failure, 1);
}

// Warnings (a file cut short, data after the image) are not printed: the tool
// writes nothing but its own lines, and the image decodes all the same.
void keepQuiet(j_common_ptr) {}

void limitScans(j_common_ptr info) {
  const auto* decompressor = reinterpret_cast<j_decompress_ptr>(info);
  if (decompressor->input_scan_number > kMaximumScans) leaveDecoding(info);
}

// The red value of a CMYK pixel as the general decoder made it: cyan scaled
// by black, as an 8-bit product rounded to nearest.
unsigned char redOfCmyk(unsigned cyan, unsigned black) {
  const unsigned product = cyan * black + 128;
  return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

// Keeps the first channel of a row of decoded samples, or the red of CMYK.
void keepFirstChannel(const JSAMPLE* samples, unsigned char* grey, std::size_t width,
                      int components, J_COLOR_SPACE space) {
  const auto stride = static_cast<std::size_t>(components);
  if (space == JCS_CMYK) {
    for (std::size_t x = 0; x < width; ++x) {
      grey[x] = redOfCmyk(samples[x * stride], samples[x * stride + 3]);
    }
    return;
  }
  for (std::size_t x = 0; x < width; ++x) grey[x] = samples[x * stride];
}

// The output colour space that leads to the first channel the general
// decoder gave: grey as it is, red of RGB, CMYK (to which the library turns
// YCCK) for the red of its conversion, and the first component of any other
// layout.
J_COLOR_SPACE outputSpace(const jpeg_decompress_struct& info) {
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      return JCS_GRAYSCALE;
    case JCS_YCbCr:
    case JCS_RGB:
      return JCS_RGB;
    case JCS_CMYK:
    case JCS_YCCK:
      return JCS_CMYK;
    default:
      return JCS_UNKNOWN;
  }
}

// The decoding itself, up to the library's release. The error handler jumps
// back here, so nothing in this function or in the library's frames below it
// has a destructor to run, and `image` is the caller's. A released structure
// that was never set up (all zero) is released safely.
bool decodeInto(jpeg_decompress_struct& info, ErrorManager& errors, jpeg_progress_mgr& progress,
                std::FILE* file, DecodeExtent extent, FingerprintImage& image) {
  if (setjmp(errors.failure) != 0) return false;
  jpeg_create_decompress(&info);
  info.progress = &progress;
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (info.image_width > static_cast<JDIMENSION>(kMaximumImageSide) ||
      info.image_height > static_cast<JDIMENSION>(kMaximumImageSide)) {
    return false;
  }
  image.width = static_cast<int32_t>(info.image_width);
  image.height = static_cast<int32_t>(info.image_height);
  if (extent == DecodeExtent::SizeOnly) return true;

  info.out_color_space = outputSpace(info);
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&info);
  const auto width = static_cast<std::size_t>(info.output_width);
  image.pixels.resize(width * info.output_height);
  if (info.output_components == 1) {
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = image.pixels.data() + width * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
  } else {
    JSAMPARRAY row = (*info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        static_cast<JDIMENSION>(width * static_cast<std::size_t>(info.output_components)), 1);
    while (info.output_scanline < info.output_height) {
      unsigned char* grey = image.pixels.data() + width * info.output_scanline;
      jpeg_read_scanlines(&info, row, 1);
      keepFirstChannel(row[0], grey, width, info.output_components, info.out_color_space);
    }
  }
  // What follows the image (more markers, trailing bytes) is not read: the
  // pixels are complete.
  return true;
}

}  // namespace

bool hasJpegSignature(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

std::optional<FingerprintImage> decodeJpeg(std::FILE* file, DecodeExtent extent) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = leaveDecoding;
  errors.library.output_message = keepQuiet;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;

  FingerprintImage image;
  bool decoded = false;
  try {
    decoded = decodeInto(info, errors, progress, file, extent, image);
  } catch (...) {
    jpeg_destroy_decompress(&info);  // the pixels' allocation failed
    throw;
  }
  const bool outOfMemory = errors.library.msg_code == JERR_OUT_OF_MEMORY;
  jpeg_destroy_decompress(&info);
  if (outOfMemory) throw std::bad_alloc();
  if (!decoded) return std::nullopt;
  return image;
}
