// SPDX-License-Identifier: MIT
#pragma once
/// Fingerprint image files turned into 8-bit grey images.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

/// The largest side, in pixels, of an image that is decoded: the template
/// library takes no larger one, and a file that declares one is refused
/// before its pixels are allocated.
constexpr int32_t kMaximumImageSide = 4096;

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

/// How much of an image file a decoder reads.
enum class DecodeExtent { SizeOnly, Pixels };

/// Decodes the image file at `path` and reduces it to grey by its first
/// channel: PNG, JPEG, BMP, TGA, PSD, GIF (its first frame), HDR, PIC,
/// binary PGM and PPM, and TIFF (its first image) where the build reads it.
/// A file cut short gives black for the pixels it lacks
/// (JPEG: grey), never undefined values. Nothing when the file cannot be
/// opened or decoded, or declares a side above kMaximumImageSide. With
/// DecodeExtent::SizeOnly only the size is read and `pixels` stays empty.
/// Never throws but std::bad_alloc. The simulated scanners read their image
/// folders through it too.
std::optional<FingerprintImage> decodeImageFile(const std::filesystem::path& path,
                                                DecodeExtent extent = DecodeExtent::Pixels);

/// The same for the stream `file`, read from its current position; without
/// the shortcut for plain PNG files that decodeImageFile takes first.
std::optional<FingerprintImage> decodeImageStream(std::FILE* file, DecodeExtent extent);

/// Decodes one image file as decodeImageFile does. Throws std::runtime_error
/// "Failed to read an image from file: " + path when it gives nothing.
FingerprintImage readImage(const std::filesystem::path& path);
