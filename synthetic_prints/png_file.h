// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

/// Writes an 8-bit grey PNG of `width` x `height` pixels (row by row) to `path`.
/// Throws std::runtime_error if the file cannot be written.
void writeGreyPng(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& pixels);

}  // namespace synth
