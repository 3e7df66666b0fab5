// SPDX-License-Identifier: MIT
// Measures the minutiae extractor in-process over folders of PNG fingerprint
// images: median time per image (wall clock and CPU), failures, and the median
// minutiae count and finger quality. With --overlay DIR it also draws each
// image's minutiae into DIR for a visual check.
//
//   extraction_benchmark [--overlay DIR] [--synthetic COUNT [--seed FIRST]] [FOLDER...]
//
// --synthetic COUNT also measures precision and recall against the known
// minutiae of COUNT synthetic fingers (seeds FIRST, 1 unless given, onwards) of
// each quality, and how far the paired minutiae lie from the truth.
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
#include <optional>
#include <string>
#include <vector>

#include "benchmark_options.h"
#include "extractor.h"
#include "measurement.h"
#include "minutia_pairing.h"
#include "synthetic_prints/finger.h"
#include "synthetic_prints/impression.h"

namespace {

using benchmark_support::median;
using benchmark_support::millisecondsSince;
using benchmark_support::threadMilliseconds;

namespace fs = std::filesystem;

// Each image is extracted this often; the fastest run counts, against machine noise.
constexpr int kRepetitions = 3;

// A found minutia hits a true one within this distance (pixels) and this
// difference of directions (30 degrees, in radians).
constexpr double kHitDistance = 10.0;
constexpr double kHitAngle = 0.5236;

// Grey pixels row by row from the top, one byte each: pixel (x, y) is at y * width + x.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

bool loadGrey(const fs::path& path, GreyImage& image) {
  int channels = 0;
  // The last argument makes stb_image convert to one channel whatever the file holds, so the
  // buffer has width * height bytes.
  unsigned char* data = stbi_load(path.string().c_str(), &image.width, &image.height, &channels, 1);
  // Null means that the file could not be read or decoded; there is nothing to free then.
  if (data == nullptr) return false;
  // Copies the pixels out, as the buffer belongs to stb_image and is released on the next line.
  // The width is widened first so that the product is not computed in int.
  image.pixels.assign(data, data + static_cast<std::size_t>(image.width) * image.height);
  stbi_image_free(data);
  return true;
}

constexpr int kOverlayScale = 2;  // overlays are enlarged, so single pixels show

void drawPoint(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const uint8_t colour[3]) {
  // Clips here, so callers can draw marks that reach over the border without checking.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::copy(colour, colour + 3, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
}

// A line from `first` to `last` pixels away from (centreX, centreY) in the
// direction `angle`, counter-clockwise as displayed.
void drawDirection(std::vector<uint8_t>& rgb, int width, int height, int centreX, int centreY,
                   double angle, int first, int last, const uint8_t colour[3]) {
  // The row is subtracted because image rows count downwards: at an angle of 90 degrees, step 5
  // lands five pixels above the centre.
  for (int step = first; step <= last; ++step) {
    drawPoint(rgb, width, height, centreX + static_cast<int>(std::lround(step * std::cos(angle))),
              centreY - static_cast<int>(std::lround(step * std::sin(angle))), colour);
  }
}

// Endings in red, bifurcations in blue: a small square on the minutia and a
// line in its direction; ground truth, where given, as green crosses.
void writeOverlay(const GreyImage& image, const qelo::FingerView& view,
                  const std::vector<qelo::Minutia>& truth, const fs::path& path) {
  const int width = image.width * kOverlayScale;
  const int height = image.height * kOverlayScale;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each image pixel as a block: at scale 2, overlay columns 6 and 7
      // both read image column 3.
      const uint8_t grey = image.pixels[static_cast<std::size_t>(y / kOverlayScale) * image.width +
                                        x / kOverlayScale];
      std::fill_n(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], 3, grey);
    }
  }
  static const uint8_t kEnding[3] = {255, 0, 0};
  static const uint8_t kBifurcation[3] = {0, 80, 255};
  static const uint8_t kTruth[3] = {0, 200, 0};
  // The truth is drawn first, so that the found minutiae stay visible where the two overlap.
  for (const qelo::Minutia& minutia : truth) {
    int centreX = minutia.x * kOverlayScale;
    int centreY = minutia.y * kOverlayScale;
    for (int d = -5; d <= 5; ++d) {
      drawPoint(rgb, width, height, centreX + d, centreY + d, kTruth);
      drawPoint(rgb, width, height, centreX + d, centreY - d, kTruth);
    }
    // Starts at 6 because the arms of the cross end 5 pixels from the centre on each axis.
    drawDirection(rgb, width, height, centreX, centreY, minutia.angle, 6, 18, kTruth);
  }
  for (const qelo::Minutia& minutia : view.minutiae) {
    const uint8_t* colour = minutia.type == qelo::MinutiaType::Ending ? kEnding : kBifurcation;
    int centreX = minutia.x * kOverlayScale;
    int centreY = minutia.y * kOverlayScale;
    // Draws the four sides of a 9 by 9 outline, leaving the ridge detail inside it visible.
    for (int d = -4; d <= 4; ++d) {
      drawPoint(rgb, width, height, centreX + d, centreY - 4, colour);
      drawPoint(rgb, width, height, centreX + d, centreY + 4, colour);
      drawPoint(rgb, width, height, centreX - 4, centreY + d, colour);
      drawPoint(rgb, width, height, centreX + 4, centreY + d, colour);
    }
    drawDirection(rgb, width, height, centreX, centreY, minutia.angle, 5, 20, colour);
  }
  // The last argument is the length of a row in bytes; rows follow each other without padding.
  stbi_write_png(path.string().c_str(), width, height, 3, rgb.data(), width * 3);
}

void measureFolder(const fs::path& folder, const fs::path& overlayFolder) {
  std::vector<fs::path> files;
  // Looks at the folder itself and not its subfolders, and the extension must be lower-case.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting makes runs go through the images alike.
  std::sort(files.begin(), files.end());
  std::vector<double> milliseconds;
  std::vector<double> cpuMilliseconds;
  std::vector<double> counts;
  std::vector<double> qualities;
  int failures = 0;
  for (const fs::path& file : files) {
    GreyImage image;
    // The image is loaded first, since the check needs its pixels and size. A failure of either
    // kind is counted and leaves no entry in the medians.
    if (!loadGrey(file, image) || !qelo::isAcceptableImage(image.pixels.data(), image.width, image.height)) {
      ++failures;
      continue;
    }
    double fastest = 1e30;
    double fastestCpu = 1e30;
    qelo::FingerView view;
    // The smallest wall time and the smallest CPU time are kept apart and may come from different
    // runs. The view of the last run supplies the counts and the overlay.
    for (int run = 0; run < kRepetitions; ++run) {
      auto start = std::chrono::steady_clock::now();
      double cpuStart = threadMilliseconds();
      view = qelo::extractMinutiae(image.pixels.data(), image.width, image.height);
      fastestCpu = std::min(fastestCpu, threadMilliseconds() - cpuStart);
      fastest = std::min(fastest, millisecondsSince(start));
    }
    milliseconds.push_back(fastest);
    cpuMilliseconds.push_back(fastestCpu);
    counts.push_back(static_cast<double>(view.minutiae.size()));
    qualities.push_back(view.quality);
    if (!overlayFolder.empty()) {
      // The folder's name goes in front, so that images of the same name from differently named
      // folders do not overwrite each other.
      writeOverlay(image, view, {}, overlayFolder / (folder.filename().string() + "_" + file.filename().string()));
    }
  }
  // The image count includes the failures, while the medians cover the other images only.
  std::cout << folder.filename().string() << ": " << files.size() << " images, " << std::fixed
            << std::setprecision(2) << "median " << median(milliseconds) << " ms per image ("
            << median(cpuMilliseconds) << " ms CPU), "
            << failures << " failures, median " << std::setprecision(1) << median(counts)
            << " minutiae, median finger quality " << median(qualities) << std::endl;
}

// Gives 0 for no values instead of dividing by zero, which happens when no minutia was paired.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) sum += value;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The value below which `share` of the values lie (nearest rank).
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  // For 5 values and a share of 0.9, 4.5 is rounded up to rank 5, which is index 4, the largest
  // value. Rank 0 is taken as the first.
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  const std::size_t index = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
  // Puts only the value at `index` in its sorted place, which is cheaper than a full sort. It
  // reorders the list, which is why `values` is taken as a copy.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
  return values[index];
}

// Brings a true minutia into the extractor's type. Rounding to whole pixels can shift it by up to
// half a pixel on each axis, which enters the position errors reported.
qelo::Minutia fromTruth(const synth::Minutia& truth) {
  qelo::Minutia minutia;
  minutia.x = static_cast<int>(std::lround(truth.x));
  minutia.y = static_cast<int>(std::lround(truth.y));
  minutia.angle = truth.direction;
  minutia.type = truth.type == synth::MinutiaType::Ending ? qelo::MinutiaType::Ending
                                                         : qelo::MinutiaType::Bifurcation;
  return minutia;
}

void measureSynthetic(int count, int firstSeed, const fs::path& overlayFolder) {
  const std::pair<synth::Quality, const char*> kQualities[] = {
      {synth::Quality::Good, "good"}, {synth::Quality::Moderate, "moderate"}, {synth::Quality::Poor, "poor"}};
  // Each quality runs over the same seeds and starts from zero totals, so the printed lines can be
  // compared with each other.
  for (const auto& [quality, name] : kQualities) {
    qelo::PairingCounts total;
    for (int seed = firstSeed; seed < firstSeed + count; ++seed) {
      synth::FingerSpec fingerSpec;
      fingerSpec.seed = static_cast<std::uint64_t>(seed);
      fingerSpec.quality = quality;
      synth::Finger finger = synth::makeFinger(fingerSpec);
      synth::ImpressionOptions options;
      options.placement = synth::Placement::Canonical;
      synth::Impression impression = synth::renderImpression(finger, 1, options);
      qelo::FingerView view =
          qelo::extractMinutiae(impression.pixels.data(), impression.width, impression.height);
      std::vector<qelo::Minutia> truth;
      for (const synth::Minutia& minutia : impression.truth) truth.push_back(fromTruth(minutia));
      qelo::PairingCounts counts =
          qelo::pairMinutiae(view.minutiae, truth, kHitDistance, kHitAngle);
      // Counts are summed over the fingers before any ratio is taken, so fingers with more
      // minutiae weigh more. With 30 of 40 and 10 of 10 found minutiae paired, precision is 40 /
      // 50 = 0.8, not the mean of 0.75 and 1.
      total.paired += counts.paired;
      total.found += counts.found;
      total.expected += counts.expected;
      total.sameType += counts.sameType;
      total.distances.insert(total.distances.end(), counts.distances.begin(), counts.distances.end());
      total.angleErrors.insert(total.angleErrors.end(), counts.angleErrors.begin(),
                               counts.angleErrors.end());
      if (!overlayFolder.empty()) {
        // The overlay takes a GreyImage, so the rendered pixels are copied into one, and only when
        // overlays are wanted.
        GreyImage image{impression.width, impression.height, impression.pixels};
        writeOverlay(image, view, truth,
                     overlayFolder / ("synthetic_" + std::string(name) + "_" + std::to_string(seed) + ".png"));
      }
    }
    // A whole of 0 is taken as 1, so that a run without any found or paired minutiae prints 0 and
    // not NaN.
    auto ratio = [](std::size_t part, std::size_t whole) {
      return static_cast<double>(part) / static_cast<double>(std::max<std::size_t>(1, whole));
    };
    std::cout << "synthetic " << name << ": " << count << " fingers, precision " << std::fixed
              << std::setprecision(3) << ratio(total.paired, total.found)
              << ", recall " << ratio(total.paired, total.expected)
              << ", same type " << ratio(total.sameType, total.paired)
              << " (" << total.found << " found, " << total.expected << " expected)" << std::endl;
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    // These errors describe paired minutiae only; missed and false ones show in recall and
    // precision above. Directions are in radians until they are printed.
    std::cout << "  paired: position error mean " << std::setprecision(2) << mean(total.distances)
              << " px, 90th percentile " << percentile(total.distances, 0.9)
              << " px; direction error mean " << std::setprecision(1)
              << kDegrees * mean(total.angleErrors) << " deg, 90th percentile "
              << kDegrees * percentile(total.angleErrors, 0.9) << " deg" << std::endl;
  }
}

}  // namespace

// Parses the options, prepares the overlay folder, then measures synthetic fingers if asked and
// the image folders after them. The option variables are declared before the descriptions because
// parsing writes through their addresses.
int main(int argc, char** argv) {
  fs::path overlayFolder;
  std::vector<fs::path> folders;
  int syntheticCount = 0;
  int firstSeed = 1;
  std::vector<std::string> folderNames;
  std::string overlayName;
  namespace po = boost::program_options;
  using benchmark_support::atLeast;
  po::options_description described("Options");
  // clang-format off
  described.add_options()
      ("overlay", po::value(&overlayName)->value_name("DIR"), "draw each image's minutiae into DIR")
      ("synthetic", po::value(&syntheticCount)->value_name("COUNT")
           ->notifier(atLeast(0, "synthetic")),
           "also measure COUNT synthetic fingers of each quality")
      ("seed", po::value(&firstSeed)->value_name("FIRST")->default_value(firstSeed)
           ->notifier(atLeast(0, "seed")), "first seed of the synthetic fingers")
      ("folder", po::value(&folderNames)->value_name("FOLDER"), "folders of PNG images");
  // clang-format on
  po::positional_options_description positional;
  // The -1 lets any number of bare arguments go to "folder".
  positional.add("folder", -1);
  // A returned status ends the program with that exit code; no value means that the run goes on.
  if (const std::optional<int> status = benchmark_support::parseBenchmarkOptions(
          argc, argv,
          "extraction_benchmark [--overlay DIR] [--synthetic COUNT [--seed FIRST]] [FOLDER...]",
          described, positional, std::cout, std::cerr)) {
    return *status;
  }
  folders.assign(folderNames.begin(), folderNames.end());
  if (!overlayName.empty()) {
    overlayFolder = overlayName;
    std::error_code error;
    // This overload reports through `error` instead of throwing, and a folder that already exists
    // is no error. It runs before any measuring, as writing a PNG does not make missing folders.
    fs::create_directories(overlayFolder, error);
    if (error) {
      std::cerr << "extraction_benchmark: cannot make " << overlayName << ": " << error.message()
                << "\n";
      return 1;
    }
  }
  if (syntheticCount > 0) measureSynthetic(syntheticCount, firstSeed, overlayFolder);
  // Applies whenever no folder is named, so a run with only --synthetic goes on to the sample sets
  // too.
  if (folders.empty()) {
    folders = {"../shared/data/fvc2000_db2_b", "../shared/data/fvc2000_db4_b"};
  }
  for (const fs::path& folder : folders) {
    // Checked first because directory_iterator throws on a missing folder. A skipped folder does
    // not change the exit code.
    if (!fs::is_directory(folder)) {
      std::cout << folder.string() << ": absent, skipped" << std::endl;
      continue;
    }
    measureFolder(folder, overlayFolder);
  }
  return 0;
}
