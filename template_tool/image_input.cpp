#include "image_input.h"

#include <fcntl.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
constexpr off_t kMaximumWholePngBytes = 64L << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::runtime_error unreadable(const std::filesystem::path& path) {
  return std::runtime_error("Failed to read an image from file: " + path.string());
}

// Closes a file descriptor when the scope is left.
class DescriptorCloser {
 public:
  explicit DescriptorCloser(int descriptor) : descriptor_(descriptor) {}
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;
  ~DescriptorCloser() { close(descriptor_); }

 private:
  int descriptor_;
};

// Reads `size` bytes from the descriptor's current position; false at an
// error or a premature end.
bool readFully(int descriptor, unsigned char* target, std::size_t size) {
  while (size > 0) {
    const ssize_t count = read(descriptor, target, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    target += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// Decodes the file at `path` when it is a PNG file of moderate size and of
// the plain kind; nothing for any other file. The image's buffer is taken
// before the file's, so that the file's memory, freed last, lies on top of
// the heap for the extractor to reuse. Throws the unreadable-file error when
// the file cannot be opened.
std::optional<FingerprintImage> readPlainPng(const std::filesystem::path& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw unreadable(path);
  const DescriptorCloser closer(descriptor);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < static_cast<off_t>(kPlainPngHeaderBytes) ||
      status.st_size > kMaximumWholePngBytes) {
    return std::nullopt;
  }
  unsigned char start[kPlainPngHeaderBytes];
  if (!readFully(descriptor, start, sizeof start)) return std::nullopt;
  const std::optional<PlainPngHeader> header = readPlainPngHeader(start, sizeof start);
  if (!header) return std::nullopt;

  FingerprintImage image;
  image.width = static_cast<int32_t>(header->width);
  image.height = static_cast<int32_t>(header->height);
  image.pixels.resize(header->filteredBytes());
  const auto size = static_cast<std::size_t>(status.st_size);
  const std::unique_ptr<unsigned char[]> file(new unsigned char[size]);
  std::memcpy(file.get(), start, sizeof start);
  if (!readFully(descriptor, file.get() + sizeof start, size - sizeof start) ||
      !decodePlainPngInPlace(file.get(), size, *header, image.pixels)) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

FingerprintImage readImage(const std::filesystem::path& path) {
  if (std::optional<FingerprintImage> image = readPlainPng(path)) return std::move(*image);
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw unreadable(path);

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
