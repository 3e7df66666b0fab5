// SPDX-License-Identifier: MIT
#pragma once
/// JPEG files decoded by the system's JPEG library, a decoder made for
/// untrusted input.

#include <cstddef>
#include <cstdio>
#include <optional>

#include "image_input.h"

/// Whether `data` starts like a JPEG file: a start-of-image marker.
bool hasJpegSignature(const unsigned char* data, std::size_t size);

/// Decodes the JPEG stream of `file` from its current position and keeps the
/// first channel of each pixel: the grey value of a grey file, the red value
/// of a colour one (of CMYK and YCCK files the red of the same conversion to
/// RGB as before). The decoder's settings follow the general decoder this one
/// replaced: accurate integer inverse DCT, smooth chroma upsampling, no block
/// smoothing of progressive files. Nothing when the stream is no JPEG, is
/// damaged beyond what the library mends (a file cut short decodes as far as
/// it goes, the rest grey), declares a side above kMaximumImageSide, or holds
/// more scans than any encoder writes. With DecodeExtent::SizeOnly only the
/// header is read and `pixels` stays empty. Never throws but std::bad_alloc.
std::optional<FingerprintImage> decodeJpeg(std::FILE* file, DecodeExtent extent);
