// SPDX-License-Identifier: MIT
#include "image_file.h"

#include <stb_image_write.h>

#include <system_error>

#include "console.h"
#include "staged_file.h"

namespace {

// A baseline JPEG stores each dimension in 16 bits.
constexpr uint64_t kLargestJpegSide = 65535;
constexpr int kJpegQuality = 100;

std::string imageFileName(uint64_t number) { return std::to_string(number) + "_fingerprint.jpg"; }

void writeToFile(void* context, void* data, int size) {
  static_cast<StagedFile*>(context)->write(data, size > 0 ? static_cast<size_t>(size) : 0);
}

bool writeJpeg(StagedFile& file, const uint8_t* image, int width, int height) {
  const int encoded =
      stbi_write_jpg_to_func(writeToFile, &file, width, height, 1, image, kJpegQuality);
  return file.finish() && encoded != 0;
}

// Gives the whole file the first free number from 0 upwards. A name taken between the
// search and the renaming, by another program or a link, sends the search on from
// the next number. Returns the name, or nothing when the file could not be named.
std::optional<std::string> publishUnderFreeNumber(StagedFile& file,
                                                  const std::filesystem::path& directory) {
  uint64_t number = 0;
  for (;;) {
    const std::optional<std::string> name = nextImageFileName(directory, number);
    if (!name) return std::nullopt;
    switch (file.publishAs(directory / *name)) {
      case file_system::Outcome::Done:
        return name;
      case file_system::Outcome::NameTaken:
        number = std::stoull(*name) + 1;
        break;
      case file_system::Outcome::Failed:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> nextImageFileName(const std::filesystem::path& directory,
                                             uint64_t firstNumber) {
  for (uint64_t number = firstNumber;; ++number) {
    const std::string name = imageFileName(number);
    // The entry itself counts, not what a link points to: a broken or looping link
    // takes its name as a file does.
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(directory / name, error);
    if (status.type() == std::filesystem::file_type::not_found) return name;
    if (error) return std::nullopt;
  }
}

void saveImage(const uint8_t* image, uint64_t width, uint64_t height, std::ostream& out,
               const std::filesystem::path& directory) {
  const char* failure = "Failed to save fingerprint image";
  if (width == 0 || height == 0 || width > kLargestJpegSide || height > kLargestJpegSide) {
    writeLine(out, failure);
    return;
  }
  // The file is whole before it takes a capture's name; on any failure the staged
  // file removes itself.
  StagedFile file(directory);
  if (!writeJpeg(file, image, static_cast<int>(width), static_cast<int>(height))) {
    writeLine(out, failure);
    return;
  }
  const std::optional<std::string> name = publishUnderFreeNumber(file, directory);
  writeLine(out, name ? "Image saved in " + *name : failure);
}

void abandonUnfinishedSaves() { processStagingArea().abandon(); }
