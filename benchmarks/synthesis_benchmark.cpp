// SPDX-License-Identifier: MIT
// Measures how long synthetic prints take to make in-process: the finger (its
// ridge phase and minutiae) and one impression of it, at 400 x 500 pixels, for
// each quality level. Times are CPU time of this thread.
//
//   synthesis_benchmark [--fingers COUNT]   (default 20; seeds 1 to COUNT)

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "benchmark_options.h"
#include "measurement.h"
#include "synthetic_prints/finger.h"
#include "synthetic_prints/impression.h"

using benchmark_support::median;
using benchmark_support::threadMilliseconds;

// Times the making of synthetic prints, quality by quality, and prints one line of medians and the
// slowest print for each. Every quality runs the same seeds, 1 to the chosen count, so the lines
// differ by quality and not by choice of fingers.
int main(int argc, char** argv) {
  int fingers = 20;
  namespace po = boost::program_options;
  po::options_description described("Options");
  // At least one print is needed: with none, totals would be empty and the max_element result
  // below could not be dereferenced.
  described.add_options()(
      "fingers",
      po::value(&fingers)->value_name("COUNT")->default_value(fingers)->notifier(
          benchmark_support::atLeast(1, "fingers")),
      "prints of each quality (seeds 1 to COUNT)");
  // A returned status ends the run here and becomes the exit code; no value means the benchmark
  // goes ahead.
  if (const std::optional<int> status = benchmark_support::parseBenchmarkOptions(
          argc, argv, "synthesis_benchmark [--fingers COUNT]", described, {}, std::cout,
          std::cerr)) {
    return *status;
  }
  const std::pair<synth::Quality, const char*> qualities[] = {
      {synth::Quality::Good, "good"},
      {synth::Quality::Moderate, "moderate"},
      {synth::Quality::Poor, "poor"}};
  std::cout << std::fixed << std::setprecision(1);
  for (const auto& [quality, name] : qualities) {
    std::vector<double> fingerTimes, impressionTimes, totals;
    for (int seed = 1; seed <= fingers; ++seed) {
      synth::FingerSpec fingerSpec;
      fingerSpec.seed = static_cast<std::uint64_t>(seed);
      fingerSpec.quality = quality;
      const double start = threadMilliseconds();
      const synth::Finger finger = synth::makeFinger(fingerSpec);
      // This one reading ends the finger's time and starts the impression's, so the two add up to
      // the total: readings of 5, 12 and 20 give 7, 8 and 15.
      const double made = threadMilliseconds();
      const synth::Impression impression = synth::renderImpression(finger, 1, {});
      const double rendered = threadMilliseconds();
      fingerTimes.push_back(made - start);
      impressionTimes.push_back(rendered - made);
      totals.push_back(rendered - start);
    }
    // The three medians are taken separately, so the finger and impression figures need not add up
    // to the first.
    std::cout << name << ", " << fingers << " prints of 400 x 500: median " << median(totals)
              << " ms per print (finger " << median(fingerTimes) << " ms, impression "
              << median(impressionTimes) << " ms), slowest "
              << *std::max_element(totals.begin(), totals.end()) << " ms\n";
  }
  return 0;
}
