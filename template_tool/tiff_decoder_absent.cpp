// SPDX-License-Identifier: MIT
// The build without the TIFF library: no file is taken for TIFF, so TIFF
// files reach the general decoder, which refuses them.
#include "tiff_decoder.h"

bool hasTiffSignature(const unsigned char*, std::size_t) { return false; }

std::optional<FingerprintImage> decodeTiff(std::FILE*, DecodeExtent) { return std::nullopt; }
