// SPDX-License-Identifier: MIT
#include "synthetic_prints/synth_print.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <stdexcept>

#include "synthetic_prints/angles.h"
#include "synthetic_prints/ground_truth_file.h"
#include "synthetic_prints/impression.h"
#include "synthetic_prints/png_file.h"

namespace synth {

namespace {

void writeTruthFile(const std::string& path, const std::vector<Minutia>& truth) {
  std::ofstream file(path);
  if (file) writeGroundTruth(file, truth);
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void runSynthPrint(const ToolOptions& options, std::ostream& out) {
  if (options.showHelp) {
    out << usageText() << std::flush;
    return;
  }
  FingerSpec fingerSpec;
  fingerSpec.seed = options.seed;
  fingerSpec.width = options.width;
  fingerSpec.height = options.height;
  fingerSpec.quality = options.quality;
  const Finger finger = makeFinger(fingerSpec);
  ImpressionOptions impressionOptions;
  impressionOptions.placement =
      options.impressions == 1 ? Placement::Canonical : Placement::Varied;
  for (int index = 1; index <= options.impressions; ++index) {
    const std::string stem = options.impressions == 1
                                 ? options.outputPrefix
                                 : options.outputPrefix + "_" + std::to_string(index);
    const Impression impression =
        renderImpression(finger, static_cast<std::uint64_t>(index), impressionOptions);
    writeGreyPng(stem + ".png", impression.width, impression.height, impression.pixels);
    writeTruthFile(stem + ".txt", impression.truth);
    const Transform& transform = impression.transform;
    out << std::fixed << std::setprecision(2) << stem << ".png: " << impression.truth.size()
        << " minutiae, rotation " << transform.rotation * 180.0 / kPi << " degrees, shift "
        << transform.shiftX << ' ' << transform.shiftY << std::endl;
  }
}

}  // namespace synth
