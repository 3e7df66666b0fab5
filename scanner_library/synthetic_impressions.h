// SPDX-License-Identifier: MIT
#pragma once
/// Captured images as impressions of a few synthetic fingers per simulated scanner.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "synthetic_prints/finger.h"
#include "synthetic_prints/impression.h"

namespace kryd {

/// How many different fingers each simulated scanner sees; captures take them in turn.
constexpr uint64_t kFingersPerScanner = 3;

/// The seed of finger `fingerIndex` of the scanner with id `scannerId`: the same on every
/// run, different for every finger of every scanner.
uint64_t fingerSeed(int32_t scannerId, uint64_t fingerIndex);

/// Whether a `width` x `height` picture is drawn as a synthetic impression; pictures too
/// small to hold a fingertip, or too large to draw within a finger's landing time, are not.
bool drawsSyntheticImpression(std::size_t width, std::size_t height);

/// Serves capture number `captureNumber` (counted from 0 over the simulator's life) of the
/// scanner `scannerId`: finger `captureNumber % kFingersPerScanner` of that scanner, in a
/// new touch for every capture. Fingers are made once per size and kept. Any thread may
/// call it.
class SyntheticImpressions {
 public:
  /// Fills `pixels` (`width` x `height` bytes, top row first, ridges dark). Sizes that
  /// drawsSyntheticImpression refuses get the simple generated pattern instead.
  void draw(uint8_t* pixels, std::size_t width, std::size_t height, int32_t scannerId,
            uint64_t captureNumber);

  /// The impression draw would deliver for a size drawsSyntheticImpression accepts, with
  /// its ground truth and placement.
  synth::Impression impression(std::size_t width, std::size_t height, int32_t scannerId,
                               uint64_t captureNumber);

 private:
  std::shared_ptr<const synth::Finger> finger(uint64_t seed, int width, int height);

  std::mutex mutex_;
  std::map<std::tuple<uint64_t, int, int>, std::shared_ptr<const synth::Finger>> fingers_;
};

}  // namespace kryd
