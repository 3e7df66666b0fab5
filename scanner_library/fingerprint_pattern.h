// SPDX-License-Identifier: MIT
#pragma once
/// Generator of fingerprint-like grey pictures for the simulated captures.

#include <cstddef>
#include <cstdint>

namespace kryd {

/// Fills `pixels` (`width` x `height` bytes, rows of `width` bytes, top row first) with a grey
/// picture of a fingertip: dark ridges about 9 pixels apart that turn around a core and a
/// delta, inside a finger-shaped area on a light background, with some noise. Each `variant`
/// gives another finger placement, ridge flow and noise; the same variant the same picture.
void drawFingerprint(uint8_t* pixels, std::size_t width, std::size_t height, uint64_t variant);

}  // namespace kryd
