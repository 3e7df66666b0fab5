// SPDX-License-Identifier: MIT
#include "image_samples.h"

#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>

#include "extractor.h"
#include "measurement.h"
#include "synthetic_prints/finger.h"

namespace benchmark_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by real and synthetic images, so that both are timed and judged alike. The caller keeps
// ownership of `pixels`.
Sample extractTimed(int finger, int impression, const uint8_t* pixels, int width, int height,
                    Figures& figures) {
  Sample sample;
  sample.finger = finger;
  sample.impression = impression;
  const Clock::time_point start = Clock::now();
  qelo::Extraction extraction = qelo::extractMinutiaeAndField(pixels, width, height);
  // Covers the extraction alone, without decoding the PNG or building the pair table; a failed
  // extraction is timed too.
  figures.extractionMilliseconds.push_back(millisecondsSince(start));
  sample.view = std::move(extraction.view);
  sample.field = std::move(extraction.field);
  // A view of width 0 marks a failed extraction. The sample is still returned, so the set keeps
  // its place for it.
  sample.failed = sample.view.width == 0;
  if (sample.failed) ++figures.failures;
  sample.pairTable = benchmark_support::pairTableThroughRecord(sample.view);
  return sample;
}

}  // namespace

std::vector<Sample> readFolder(const fs::path& folder, Figures& figures) {
  // The whole name has to match: 12_3.png is taken, 12_3.png.bak and a12_3.png are not.
  const std::regex name(R"((\d+)_(\d+)\.png)");
  std::vector<fs::path> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), name)) {
      paths.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so sorting makes runs repeatable. It goes by characters, not
  // numbers: 10_1.png comes before 1_1.png.
  std::sort(paths.begin(), paths.end());
  std::vector<Sample> samples;
  for (const fs::path& path : paths) {
    std::smatch match;
    // Needs a name of its own, because `match` points into this string.
    const std::string file = path.filename().string();
    std::regex_match(file, match, name);
    const int finger = std::stoi(match[1]);
    const int impression = std::stoi(match[2]);
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asks for one grey channel whatever the file holds, and frees the pixels on every way out of
    // the loop body.
    std::unique_ptr<uint8_t, void (*)(void*)> pixels(
        stbi_load(path.string().c_str(), &width, &height, &channels, 1), stbi_image_free);
    if (!pixels) {
      std::printf("  cannot read %s\n", file.c_str());
      ++figures.failures;
      Sample failed;
      failed.finger = finger;
      failed.impression = impression;
      failed.failed = true;
      samples.push_back(std::move(failed));
      continue;
    }
    samples.push_back(extractTimed(finger, impression, pixels.get(), width, height, figures));
  }
  return samples;
}

std::vector<Sample> makeSyntheticSet(const SyntheticSet& set, Figures& figures) {
  std::vector<Sample> samples;
  for (int finger = 1; finger <= set.fingers; ++finger) {
    synth::FingerSpec fingerSpec;
    // Finger 1 of a set with the default firstSeed gets 1001, so the same set always yields the
    // same seeds.
    fingerSpec.seed = set.firstSeed + static_cast<std::uint64_t>(finger);
    fingerSpec.quality = set.quality;
    const synth::Finger master = synth::makeFinger(fingerSpec);
    for (int impression = 1; impression <= kImpressionsPerFinger; ++impression) {
      // Finger 3, impression 5 gives 305; the numbers stay distinct as long as a finger has fewer
      // than 100 impressions.
      const synth::Impression image = synth::renderImpression(
          master, static_cast<std::uint64_t>(finger * 100 + impression), set.options);
      Sample sample = extractTimed(finger, impression, image.pixels.data(), image.width,
                                   image.height, figures);
      sample.truth = image.truth;
      samples.push_back(std::move(sample));
    }
  }
  return samples;
}

}  // namespace benchmark_support
