// SPDX-License-Identifier: MIT
#pragma once
/// The images the accuracy benchmark measures: folders of files named F_I.png
/// (finger F, impression I) and synthetic sets with known minutiae, each image
/// extracted once and timed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "coarse_field.h"
#include "minutia.h"
#include "pair_table_matcher.h"
#include "synthetic_prints/impression.h"
#include "synthetic_prints/minutia.h"

namespace benchmark_support {

/// Impressions of each finger in a set.
constexpr int kImpressionsPerFinger = 8;

/// One image of a set: which finger and impression, what the extractor made of it.
struct Sample {
  int finger = 0;
  int impression = 0;
  bool failed = false;
  qelo::FingerView view;
  PairTable pairTable;                // of the view's record
  qelo::CoarseField field;
  std::vector<synth::Minutia> truth;  // empty for real images
};

/// What extracting a whole set took.
struct Figures {
  std::vector<double> extractionMilliseconds;
  std::size_t failures = 0;
};

/// Extracts every F_I.png of `folder`, in name order. An image that cannot be
/// read is a failed sample and a failure in `figures`.
std::vector<Sample> readFolder(const std::filesystem::path& folder, Figures& figures);

/// A synthetic set: how many fingers, of what quality, and how far impressions move.
struct SyntheticSet {
  std::string name;
  int fingers = 0;
  synth::Quality quality = synth::Quality::Moderate;
  synth::ImpressionOptions options;
  std::uint64_t firstSeed = 1000;
};

/// Renders and extracts `set`: `kImpressionsPerFinger` impressions of each finger,
/// each with its ground truth.
std::vector<Sample> makeSyntheticSet(const SyntheticSet& set, Figures& figures);

}  // namespace benchmark_support
