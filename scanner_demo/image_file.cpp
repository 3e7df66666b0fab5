#include "image_file.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "console.h"

namespace {

// A baseline JPEG stores each dimension in 16 bits.
constexpr uint64_t kLargestJpegSide = 65535;
constexpr int kJpegQuality = 100;

std::string imageFileName(uint64_t number) { return std::to_string(number) + "_fingerprint.jpg"; }

struct FileSink {
  int descriptor;
  bool failed = false;
};

void writeToFile(void* context, void* data, int size) {
  auto* sink = static_cast<FileSink*>(context);
  const auto* bytes = static_cast<const char*>(data);
  size_t left = size > 0 ? static_cast<size_t>(size) : 0;
  while (!sink->failed && left > 0) {
    const ssize_t written = ::write(sink->descriptor, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      sink->failed = true;
      break;
    }
    bytes += written;
    left -= static_cast<size_t>(written);
  }
}

enum class Creation { Created, NameTaken, Failed };

// O_EXCL refuses any existing entry, a link included whether its target exists or
// not, so nothing is overwritten and nothing is written through a link.
Creation createExclusively(const std::filesystem::path& path, int& descriptor) {
  descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (descriptor >= 0) return Creation::Created;
  return errno == EEXIST ? Creation::NameTaken : Creation::Failed;
}

bool writeJpeg(int descriptor, const uint8_t* image, int width, int height) {
  FileSink sink{descriptor};
  const int written =
      stbi_write_jpg_to_func(writeToFile, &sink, width, height, 1, image, kJpegQuality);
  const bool closed = ::close(descriptor) == 0;
  return written != 0 && !sink.failed && closed;
}

}  // namespace

std::optional<std::string> nextImageFileName(const std::filesystem::path& directory,
                                             uint64_t firstNumber) {
  for (uint64_t number = firstNumber;; ++number) {
    const std::string name = imageFileName(number);
    std::error_code error;
    const bool taken = std::filesystem::exists(directory / name, error);
    if (error) return std::nullopt;
    if (!taken) return name;
  }
}

void saveImage(const uint8_t* image, uint64_t width, uint64_t height, std::ostream& out,
               const std::filesystem::path& directory) {
  const char* failure = "Failed to save fingerprint image";
  if (width == 0 || height == 0 || width > kLargestJpegSide || height > kLargestJpegSide) {
    writeLine(out, failure);
    return;
  }
  uint64_t number = 0;
  for (;;) {
    const std::optional<std::string> name = nextImageFileName(directory, number);
    if (!name) break;
    const std::filesystem::path path = directory / *name;
    int descriptor = -1;
    const Creation creation = createExclusively(path, descriptor);
    if (creation == Creation::Failed) break;
    if (creation == Creation::NameTaken) {
      // Taken since the search: by a dangling link or another program. The number
      // of the name found is where the search goes on.
      number = std::stoull(*name) + 1;
      continue;
    }
    if (writeJpeg(descriptor, image, static_cast<int>(width), static_cast<int>(height))) {
      writeLine(out, "Image saved in " + *name);
      return;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    break;
  }
  writeLine(out, failure);
}
