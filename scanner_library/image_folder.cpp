#include "image_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace kryd {

ImageFolder ImageFolder::open(const std::string& directory) {
  std::error_code error;
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code typeError;
    if (entry->is_regular_file(typeError)) {
      paths.push_back(entry->path());
    }
  }
  if (error) {
    throw std::runtime_error("cannot read image directory '" + directory + "'");
  }
  std::sort(paths.begin(), paths.end(),
            [](const auto& left, const auto& right) { return left.filename() < right.filename(); });
  ImageFolder folder;
  for (const auto& path : paths) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info(path.string().c_str(), &width, &height, &channels) != 0) {
      folder.entries_.push_back(
          {path.string(), static_cast<uint64_t>(width), static_cast<uint64_t>(height)});
    }
  }
  if (folder.entries_.empty()) {
    throw std::runtime_error("no readable images in '" + directory + "'");
  }
  return folder;
}

std::optional<GreyImage> ImageFolder::load(std::size_t index) const {
  const Entry& entry = entries_[index];
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* decoded = stbi_load(entry.path.c_str(), &width, &height, &channels, 0);
  if (decoded == nullptr) {
    return std::nullopt;
  }
  GreyImage image{static_cast<uint64_t>(width), static_cast<uint64_t>(height), {}};
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.pixels.resize(pixelCount);
  for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
    image.pixels[pixel] = decoded[pixel * static_cast<std::size_t>(channels)];
  }
  stbi_image_free(decoded);
  return image;
}

}  // namespace kryd
