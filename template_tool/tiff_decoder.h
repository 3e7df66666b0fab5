// SPDX-License-Identifier: MIT
#pragma once
/// TIFF files decoded by the system's TIFF library, where the build has it.

#include <cstddef>
#include <cstdio>
#include <optional>

#include "image_input.h"

/// Whether `data` starts like a TIFF file: either byte order, classic or
/// BigTIFF. False where the build has no TIFF support.
bool hasTiffSignature(const unsigned char* data, std::size_t size);

/// Decodes the first image (directory) of the TIFF stream of `file`, read
/// from its current position, to 8-bit grey: grey samples of 1 to 16 bits
/// (16 bits keep their high byte; min-is-white turned round), the red of RGB
/// samples of 8 or 16 bits and of palette entries; strips or tiles, any
/// compression the library reads. Nothing when the TIFF library cannot be
/// loaded, the stream is no TIFF of those kinds, declares a side above
/// kMaximumImageSide (refused from its directory) or its image data cannot
/// be read whole. The library's warnings and errors are not printed. With
/// DecodeExtent::SizeOnly only the directory is read and `pixels` stays
/// empty. Never throws but std::bad_alloc.
std::optional<FingerprintImage> decodeTiff(std::FILE* file, DecodeExtent extent);
