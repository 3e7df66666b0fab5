// SPDX-License-Identifier: MIT
#pragma once
/// A fast decoder for the PNG files fingerprint scanners write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image_input.h"

/// Bytes at the start of a PNG file that hold its signature and header chunk.
constexpr std::size_t kPlainPngHeaderBytes = 33;

/// The layout of a plain PNG file's image, from its header chunk.
struct PlainPngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t channels = 0;
  std::size_t sampleBytes = 0;
  /// Bytes of the inflated image data: each row its filter byte and samples.
  std::size_t filteredBytes() const {
    return (std::size_t{width} * channels * sampleBytes + 1) * height;
  }
};

/// The header of a plain PNG file (as decodePlainPng accepts) from the first
/// kPlainPngHeaderBytes of `data`; nothing when they do not start such a file.
std::optional<PlainPngHeader> readPlainPngHeader(const unsigned char* data, std::size_t size);

/// Decodes the whole plain PNG file in `file`, whose header is `header`, into
/// `pixels`, which the caller has sized to header.filteredBytes(): the image
/// is inflated into it and reduced to width × height grey values there, so
/// that decoding needs no buffer of its own. `file` is overwritten. Returns
/// false, `pixels` then undefined, where decodePlainPng returns nothing.
bool decodePlainPngInPlace(unsigned char* file, std::size_t size, const PlainPngHeader& header,
                           std::vector<unsigned char>& pixels);

/// Decodes a whole PNG file held in `data` when it is of the plain kind:
/// 8 or 16 bits a sample, grey, grey and alpha, RGB or RGBA, not interlaced,
/// with no palette or transparency chunk. Keeps the first channel of each
/// pixel (the high byte of a 16-bit sample), as the general decoder does.
/// Returns nothing for every other file, a damaged one included, so that the
/// general decoder decides about it; never throws but std::bad_alloc.
std::optional<FingerprintImage> decodePlainPng(const unsigned char* data, std::size_t size);

/// Decodes a whole PNG file of any kind held in `data`: bit depths 1 to 16,
/// grey, palette, RGB, with or without alpha, interlaced or not. Keeps the
/// first channel of each pixel as decodePlainPng does; a palette index gives
/// its entry's red (0 beyond the palette), grey of fewer than 8 bits is scaled
/// to 0 to 255, transparency is ignored. Chunk checksums are not checked, the
/// image data's is. Nothing for a damaged file, a side above
/// kMaximumImageSide, or image data that inflate to more than the image holds
/// (inflating stops there). With DecodeExtent::SizeOnly only the header is
/// read and `pixels` stays empty. Never throws but std::bad_alloc.
std::optional<FingerprintImage> decodePng(const unsigned char* data, std::size_t size,
                                          DecodeExtent extent);

/// Whether `data` starts with the eight bytes that open every PNG file.
bool hasPngSignature(const unsigned char* data, std::size_t size);
