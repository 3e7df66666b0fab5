// SPDX-License-Identifier: MIT
#pragma once
/// Photoshop (PSD) files of RGB colour, decoded to their red channel.

#include <cstddef>
#include <cstdio>
#include <optional>

#include "image_input.h"

/// Whether `data` starts like a PSD file: "8BPS".
bool hasPsdSignature(const unsigned char* data, std::size_t size);

/// Decodes the PSD stream of `file` from its current position and keeps the
/// red channel of its merged image, as the general decoder read it before:
/// version 1, RGB colour mode, 8 or 16 bits (16 keep their high byte), raw or
/// PackBits data, channels beyond the fourth ignored, and with a fourth
/// (alpha) channel the white matte removed, the result held to 0 to 255. A
/// file cut short reads zeros for the bytes it lacks. Nothing when the stream
/// is no PSD of that kind, declares a side of 0 or above kMaximumImageSide
/// (refused from its header) or a compression other than those, or its
/// PackBits runs overrun a channel. With DecodeExtent::SizeOnly only the
/// header is read (the compression is not) and `pixels` stays empty. Never
/// throws but std::bad_alloc.
std::optional<FingerprintImage> decodePsd(std::FILE* file, DecodeExtent extent);
