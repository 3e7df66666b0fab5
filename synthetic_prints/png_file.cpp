// SPDX-License-Identifier: MIT
#include "synthetic_prints/png_file.h"

#include <stb_image_write.h>

#include <stdexcept>

namespace synth {

void writeGreyPng(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::runtime_error("cannot write " + path + ": image size does not match its pixels");
  }
  if (stbi_write_png(path.c_str(), width, height, 1, pixels.data(), width) == 0)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace synth
