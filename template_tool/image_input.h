#pragma once
/// Fingerprint image files turned into 8-bit grey images.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

/// One decoded image: width × height grey values, row by row from the top.
struct FingerprintImage {
  int32_t height = 0;
  int32_t width = 0;
  std::vector<unsigned char> pixels;
};

/// Throws std::runtime_error "Bad image file or path: " + path for the first
/// path that is not a regular file (symbolic links are followed), and
/// std::filesystem::filesystem_error when a status query itself fails.
void checkImagePaths(const std::vector<std::filesystem::path>& images);

/// Keeps the first channel of each of `pixelCount` pixels of `channels` bytes.
std::vector<unsigned char> firstChannel(const unsigned char* decoded, std::size_t pixelCount,
                                        int channels);

/// Decodes one image file in any format the decoder knows and reduces it to
/// grey by its first channel. Throws std::runtime_error "Failed to read an
/// image from file: " + path when the file cannot be opened or decoded.
FingerprintImage readImage(const std::filesystem::path& path);
