// SPDX-License-Identifier: MIT
#pragma once
/// Enrollment trials: per finger, a run of impressions enrolled as one
/// impression, as three separate templates and as one fused template, and the
/// other impressions of every finger probed against each, with our matcher and
/// with the pair-table matcher.

#include <cstddef>
#include <string>
#include <vector>

#include "image_samples.h"
#include "minutia.h"

namespace benchmark_support {

/// Impressions enrolled per finger in a trial.
constexpr int kEnrolledImpressions = 3;

/// What fusion is given of each impression besides its minutiae.
struct FusionInputs {
  bool outlines = false;  // the finger area's outline instead of the minutiae hull
  bool fields = true;     // the coarse ridge fields
};

/// One probe against one finger's templates.
struct Comparison {
  int templateFinger = 0;
  int probeFinger = 0;
  int probeImpression = 0;
  int firstEnrolled = 0;               // the trial's first enrolled impression
  double scores[3] = {0.0, 0.0, 0.0};  // one impression, best of three, fused
  double pairTableScores[3] = {0.0, 0.0, 0.0};
  bool everyImpressionTookPart = false;  // in the fused template
};

/// The fused template of one finger in a trial.
struct FusedTemplate {
  int finger = 0;
  int firstEnrolled = 0;
  qelo::FingerView view;
};

/// Scores of one enrollment trial: per finger, `kEnrolledImpressions` impressions in a row
/// from `firstEnrolled` (wrapping after the last) are enrolled and the others probed
/// against every finger. Index 0: the first enrolled impression alone, 1: the best of the
/// three separate templates, 2: the fused template.
struct EnrollmentScores {
  std::vector<double> genuine[3];
  std::vector<double> impostor[3];
  std::vector<double> pairTableGenuine[3];  // the same comparisons with the pair-table matcher
  std::vector<double> pairTableImpostor[3];
  std::vector<double> fusionMilliseconds;
  std::size_t fingers = 0;
  std::size_t dropped = 0;
  std::size_t completeTemplates = 0;  // fused from every enrolled impression
  std::vector<Comparison> comparisons;
  std::vector<std::string> fusionNotes;  // one line per finger with impressions left out
  std::vector<FusedTemplate> fused;

  /// Adds the comparisons and counts of another trial.
  void append(const EnrollmentScores& other) {
    for (int k = 0; k < 3; ++k) {
      genuine[k].insert(genuine[k].end(), other.genuine[k].begin(), other.genuine[k].end());
      impostor[k].insert(impostor[k].end(), other.impostor[k].begin(), other.impostor[k].end());
      pairTableGenuine[k].insert(pairTableGenuine[k].end(), other.pairTableGenuine[k].begin(),
                                 other.pairTableGenuine[k].end());
      pairTableImpostor[k].insert(pairTableImpostor[k].end(), other.pairTableImpostor[k].begin(),
                                  other.pairTableImpostor[k].end());
    }
    fusionMilliseconds.insert(fusionMilliseconds.end(), other.fusionMilliseconds.begin(),
                              other.fusionMilliseconds.end());
    fusionNotes.insert(fusionNotes.end(), other.fusionNotes.begin(), other.fusionNotes.end());
    fingers += other.fingers;
    dropped += other.dropped;
    completeTemplates += other.completeTemplates;
    comparisons.insert(comparisons.end(), other.comparisons.begin(), other.comparisons.end());
    fused.insert(fused.end(), other.fused.begin(), other.fused.end());
  }
};

/// Runs the trial whose runs of enrolled impressions start at `firstEnrolled`.
EnrollmentScores scoreEnrollment(const std::vector<Sample>& samples, int firstEnrolled,
                                 const FusionInputs& inputs);

}  // namespace benchmark_support
