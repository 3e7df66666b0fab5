// SPDX-License-Identifier: MIT
// Tells whether two grey images (any format stb reads) show the same picture within a
// lossy codec's error: same size, mean absolute difference at most the given limit.
// Usage: image_difference A B MEAN_LIMIT. Exit status 0 when alike, 1 when not, 2 on error.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: image_difference A B MEAN_LIMIT\n");
    return 2;
  }
  int widths[2] = {0, 0};
  int heights[2] = {0, 0};
  unsigned char* pixels[2] = {nullptr, nullptr};
  for (int index = 0; index < 2; ++index) {
    int channels = 0;
    pixels[index] = stbi_load(argv[1 + index], &widths[index], &heights[index], &channels, 1);
    if (pixels[index] == nullptr) {
      std::fprintf(stderr, "image_difference: cannot read %s\n", argv[1 + index]);
      return 2;
    }
  }
  int status = 1;
  if (widths[0] == widths[1] && heights[0] == heights[1]) {
    const long count = static_cast<long>(widths[0]) * heights[0];
    double sum = 0;
    for (long index = 0; index < count; ++index) {
      sum += std::abs(pixels[0][index] - pixels[1][index]);
    }
    const double mean = count > 0 ? sum / static_cast<double>(count) : 0;
    std::printf("%dx%d, mean difference %.3f\n", widths[0], heights[0], mean);
    status = mean <= std::atof(argv[3]) ? 0 : 1;
  } else {
    std::printf("sizes differ: %dx%d and %dx%d\n", widths[0], heights[0], widths[1], heights[1]);
  }
  stbi_image_free(pixels[0]);
  stbi_image_free(pixels[1]);
  return status;
}
