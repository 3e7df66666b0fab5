// SPDX-License-Identifier: MIT
#pragma once
/// The image files that captures serve in turn when a scenario names an image directory.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kryd {

/// An 8-bit grey picture, rows of `width` bytes, top row first.
struct GreyImage {
  uint64_t width = 0;
  uint64_t height = 0;
  std::vector<uint8_t> pixels;
};

/// The decodable images of one directory, sorted by file name.
class ImageFolder {
 public:
  /// Lists the regular files of `directory` whose header the image decoder accepts (sides up to
  /// 4096 pixels, as the template tool reads them). Throws
  /// std::runtime_error when the directory cannot be read or holds no such image.
  static ImageFolder open(const std::string& directory);

  std::size_t size() const { return entries_.size(); }
  uint64_t width(std::size_t index) const { return entries_[index].width; }
  uint64_t height(std::size_t index) const { return entries_[index].height; }

  /// Decodes image `index`, keeping the first channel of each pixel; none when the file can
  /// no longer be decoded. Its size may differ from the listed one if the file has changed.
  std::optional<GreyImage> load(std::size_t index) const;

 private:
  struct Entry {
    std::string path;
    uint64_t width;
    uint64_t height;
  };
  std::vector<Entry> entries_;
};

}  // namespace kryd
