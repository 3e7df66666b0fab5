// Measures the minutiae extractor in-process over folders of PNG fingerprint
// images: median time per image, failures and median minutiae count. With
// --overlay DIR it also draws each image's minutiae into DIR for a visual check.
//
//   extraction_benchmark [--overlay DIR] [FOLDER...]
//
// Without folders it reads the public sample sets from ../shared/data/, as seen
// from the repository root, and skips those that are absent.

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "extractor.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 3;  // the fastest of these runs counts, against machine noise

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

bool loadGrey(const fs::path& path, GreyImage& image) {
  int channels = 0;
  unsigned char* data = stbi_load(path.string().c_str(), &image.width, &image.height, &channels, 1);
  if (data == nullptr) return false;
  image.pixels.assign(data, data + static_cast<std::size_t>(image.width) * image.height);
  stbi_image_free(data);
  return true;
}

void drawPoint(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const uint8_t colour[3]) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::copy(colour, colour + 3, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
}

// Endings in red, bifurcations in blue: a small square on the minutia and a
// line in its direction.
void writeOverlay(const GreyImage& image, const qelo::FingerView& view, const fs::path& path) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    std::fill(&rgb[i * 3], &rgb[i * 3] + 3, image.pixels[i]);
  }
  static const uint8_t kEnding[3] = {255, 0, 0};
  static const uint8_t kBifurcation[3] = {0, 80, 255};
  for (const qelo::Minutia& minutia : view.minutiae) {
    const uint8_t* colour = minutia.type == qelo::MinutiaType::Ending ? kEnding : kBifurcation;
    for (int d = -2; d <= 2; ++d) {
      drawPoint(rgb, image.width, image.height, minutia.x + d, minutia.y - 2, colour);
      drawPoint(rgb, image.width, image.height, minutia.x + d, minutia.y + 2, colour);
      drawPoint(rgb, image.width, image.height, minutia.x - 2, minutia.y + d, colour);
      drawPoint(rgb, image.width, image.height, minutia.x + 2, minutia.y + d, colour);
    }
    for (int step = 3; step <= 10; ++step) {
      int x = minutia.x + static_cast<int>(std::lround(step * std::cos(minutia.angle)));
      int y = minutia.y - static_cast<int>(std::lround(step * std::sin(minutia.angle)));
      drawPoint(rgb, image.width, image.height, x, y, colour);
    }
  }
  stbi_write_png(path.string().c_str(), image.width, image.height, 3, rgb.data(), image.width * 3);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void measureFolder(const fs::path& folder, const fs::path& overlayFolder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<double> milliseconds;
  std::vector<double> counts;
  std::vector<double> qualities;
  int failures = 0;
  for (const fs::path& file : files) {
    GreyImage image;
    if (!loadGrey(file, image) || !qelo::isAcceptableImage(image.pixels.data(), image.width, image.height)) {
      ++failures;
      continue;
    }
    double fastest = 1e30;
    qelo::FingerView view;
    for (int run = 0; run < kRepetitions; ++run) {
      auto start = std::chrono::steady_clock::now();
      view = qelo::extractMinutiae(image.pixels.data(), image.width, image.height);
      std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      fastest = std::min(fastest, elapsed.count());
    }
    milliseconds.push_back(fastest);
    counts.push_back(static_cast<double>(view.minutiae.size()));
    qualities.push_back(view.quality);
    if (!overlayFolder.empty()) {
      writeOverlay(image, view, overlayFolder / (folder.filename().string() + "_" + file.filename().string()));
    }
  }
  std::cout << folder.filename().string() << ": " << files.size() << " images, " << std::fixed
            << std::setprecision(2) << "median " << median(milliseconds) << " ms per image, "
            << failures << " failures, median " << std::setprecision(1) << median(counts)
            << " minutiae, median finger quality " << median(qualities) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path overlayFolder;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--overlay" && i + 1 < argc) {
      overlayFolder = argv[++i];
      fs::create_directories(overlayFolder);
    } else {
      folders.emplace_back(argument);
    }
  }
  if (folders.empty()) {
    folders = {"../shared/data/fvc2000_db2_b", "../shared/data/fvc2000_db4_b"};
  }
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder)) {
      std::cout << folder.string() << ": absent, skipped" << std::endl;
      continue;
    }
    measureFolder(folder, overlayFolder);
  }
  return 0;
}
