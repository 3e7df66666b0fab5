#pragma once
/// A fast decoder for the PNG files fingerprint scanners write.

#include <cstddef>
#include <optional>

#include "image_input.h"

/// Decodes a whole PNG file held in `data` when it is of the plain kind:
/// 8 or 16 bits a sample, grey, grey and alpha, RGB or RGBA, not interlaced,
/// with no palette or transparency chunk. Keeps the first channel of each
/// pixel (the high byte of a 16-bit sample), as the general decoder does.
/// Returns nothing for every other file, a damaged one included, so that the
/// general decoder decides about it; never throws but std::bad_alloc.
std::optional<FingerprintImage> decodePlainPng(const unsigned char* data, std::size_t size);

/// Whether `data` starts with the eight bytes that open every PNG file.
bool hasPngSignature(const unsigned char* data, std::size_t size);
