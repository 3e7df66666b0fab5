#include "image_input.h"

#include <stb_image.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "png_decoder.h"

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

namespace {

// Bigger PNG files go to the general decoder, which reads them piecewise.
constexpr long kMaximumWholePngBytes = 64L << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::runtime_error unreadable(const std::filesystem::path& path) {
  return std::runtime_error("Failed to read an image from file: " + path.string());
}

// Reads `file` whole when it is a PNG file of moderate size and decodes it if
// it is of the plain kind. Otherwise leaves the file at its start.
std::optional<FingerprintImage> readPlainPng(std::FILE* file) {
  unsigned char signature[8];
  const std::size_t signatureBytes = std::fread(signature, 1, sizeof signature, file);
  std::optional<FingerprintImage> image;
  if (hasPngSignature(signature, signatureBytes) && std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0 && size <= kMaximumWholePngBytes && std::fseek(file, 0, SEEK_SET) == 0) {
      std::vector<unsigned char> content(static_cast<std::size_t>(size));
      if (std::fread(content.data(), 1, content.size(), file) == content.size()) {
        image = decodePlainPng(content.data(), content.size());
      }
    }
  }
  if (!image) std::rewind(file);
  return image;
}

}  // namespace

FingerprintImage readImage(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw unreadable(path);
  if (std::optional<FingerprintImage> image = readPlainPng(file.get())) return std::move(*image);

  int width = 0;
  int height = 0;
  int channels = 0;
  // The decoded copy is dropped as soon as the grey copy exists, so a run
  // never holds more than one decoded image.
  const std::unique_ptr<unsigned char, void (*)(void*)> decoded(
      stbi_load_from_file(file.get(), &width, &height, &channels, 0), stbi_image_free);
  if (!decoded || width <= 0 || height <= 0 || channels <= 0) throw unreadable(path);

  FingerprintImage image;
  image.width = width;
  image.height = height;
  image.pixels = firstChannel(
      decoded.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height), channels);
  return image;
}
