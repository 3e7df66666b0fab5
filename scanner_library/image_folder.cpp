// SPDX-License-Identifier: MIT
#include "image_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "image_input.h"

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
    const std::optional<FingerprintImage> size = decodeImageFile(path, DecodeExtent::SizeOnly);
    if (size) {
      folder.entries_.push_back(
          {path.string(), static_cast<uint64_t>(size->width), static_cast<uint64_t>(size->height)});
    }
  }
  if (folder.entries_.empty()) {
    throw std::runtime_error("no readable images in '" + directory + "'");
  }
  return folder;
}

std::optional<GreyImage> ImageFolder::load(std::size_t index) const {
  std::optional<FingerprintImage> decoded = decodeImageFile(entries_[index].path);
  if (!decoded) {
    return std::nullopt;
  }
  return GreyImage{static_cast<uint64_t>(decoded->width), static_cast<uint64_t>(decoded->height),
                   std::move(decoded->pixels)};
}

}  // namespace kryd
