// SPDX-License-Identifier: MIT
#pragma once
/// Scores pairs of finger views with an outside minutiae matcher, bozorth3 of NIST's
/// NBIS: each view goes through the record we write and then into the matcher's text
/// form, one minutia a line, and the pairs are scored in a few runs of the program.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "minutia.h"

namespace benchmark_support {

/// The lines of bozorth3's minutiae text for `view` as its record holds it: "x y angle
/// quality", image pixels from the top left with y downwards, the angle in whole degrees
/// counter-clockwise as displayed (the matcher's `-m1` convention; cut, not rounded, which
/// gave the published figures of our records), a record's 255 best minutiae at most.
/// Empty when the view has no minutiae.
std::string bozorth3Text(const qelo::FingerView& view);

/// Runs a bozorth3 executable over pairs of views kept as files in a scratch folder of
/// its own, removed with the judge.
class Bozorth3Judge {
 public:
  /// Fails (returns nothing, with `error` set) when `program` is not an executable file or
  /// does not score a print against itself.
  static std::optional<Bozorth3Judge> open(const std::filesystem::path& program,
                                           std::string& error);
  Bozorth3Judge(Bozorth3Judge&& other) noexcept;
  Bozorth3Judge& operator=(Bozorth3Judge&&) = delete;
  Bozorth3Judge(const Bozorth3Judge&) = delete;
  Bozorth3Judge& operator=(const Bozorth3Judge&) = delete;
  ~Bozorth3Judge();

  /// Keeps `view` for scoring and returns its number. A failed extraction (no minutiae)
  /// is kept too: every pair with it scores 0.
  std::size_t add(const qelo::FingerView& view);

  /// The scores of the pairs (probe, gallery) of kept views, in order. Fails (nothing,
  /// with `error` set) when the program fails or prints fewer scores than asked for.
  std::optional<std::vector<double>> score(
      const std::vector<std::pair<std::size_t, std::size_t>>& pairs, std::string& error) const;

 private:
  Bozorth3Judge(std::filesystem::path program, std::filesystem::path folder);
  std::filesystem::path fileOf(std::size_t view) const;

  std::filesystem::path program_;
  std::filesystem::path folder_;  // empty once moved from
  std::vector<bool> empty_;       // per kept view: no minutiae
};

}  // namespace benchmark_support
