#include "image_input.h"

#include <stb_image.h>

#include <memory>
#include <stdexcept>
#include <string>

void checkImagePaths(const std::vector<std::filesystem::path>& images) {
  for (const std::filesystem::path& path : images) {
    if (!std::filesystem::is_regular_file(std::filesystem::status(path))) {
      throw std::runtime_error("Bad image file or path: " + path.string());
    }
  }
}

std::vector<unsigned char> firstChannel(const unsigned char* decoded, std::size_t pixelCount,
                                        int channels) {
  if (channels == 1) return std::vector<unsigned char>(decoded, decoded + pixelCount);
  std::vector<unsigned char> grey(pixelCount);
  const auto stride = static_cast<std::size_t>(channels);
  for (std::size_t index = 0; index < pixelCount; ++index) {
    grey[index] = decoded[index * stride];
  }
  return grey;
}

FingerprintImage readImage(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // The decoded copy is dropped as soon as the grey copy exists, so a run
  // never holds more than one decoded image.
  const std::unique_ptr<unsigned char, void (*)(void*)> decoded(
      stbi_load(path.string().c_str(), &width, &height, &channels, 0), stbi_image_free);
  if (!decoded || width <= 0 || height <= 0 || channels <= 0) {
    throw std::runtime_error("Failed to read an image from file: " + path.string());
  }

  FingerprintImage image;
  image.width = width;
  image.height = height;
  image.pixels = firstChannel(
      decoded.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height), channels);
  return image;
}
