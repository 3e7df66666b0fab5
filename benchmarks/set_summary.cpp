// SPDX-License-Identifier: MIT
#include "set_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "equal_error_rate.h"
#include "matcher.h"
#include "measurement.h"

namespace benchmark_support {
namespace {

constexpr double kFalseMatchPercent = 1.0;

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

struct Split {
  std::vector<double> genuine;
  std::vector<double> impostor;
};

// The pairs of single images, each once, and whether each shows one finger.
std::vector<std::pair<std::size_t, std::size_t>> imagePairs(const std::vector<Sample>& samples) {
  Pairs pairs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t j = i + 1; j < samples.size(); ++j) pairs.emplace_back(i, j);
  }
  return pairs;
}

double enrollmentRate(const EnrollmentScores& trial, int k) {
  return equalErrorRate(trial.genuine[k], trial.impostor[k]);
}

// bozorth3's rates over the same comparisons as ours.
std::optional<MatcherRates> judgeSet(const std::vector<Sample>& samples,
                                     const EnrollmentScores& trial, Bozorth3Judge& judge,
                                     std::string& error) {
  std::map<std::pair<int, int>, std::size_t> fileOf;  // (finger, impression) -> kept view
  std::vector<std::size_t> files;
  for (const Sample& s : samples) {
    files.push_back(judge.add(s.failed ? qelo::FingerView{} : s.view));
    fileOf[{s.finger, s.impression}] = files.back();
  }
  std::map<int, std::size_t> fusedFileOf;
  for (const FusedTemplate& t : trial.fused) fusedFileOf[t.finger] = judge.add(t.view);

  Pairs pairs;
  const Pairs single = imagePairs(samples);
  for (const auto& [i, j] : single) pairs.emplace_back(files[i], files[j]);
  // Per comparison of the trial: the probe against its first enrolled impression, each of
  // the three, and the fused template, probe first.
  constexpr std::size_t kPerComparison = 2 + kEnrolledImpressions;
  for (const Comparison& c : trial.comparisons) {
    const std::size_t probe = fileOf.at({c.probeFinger, c.probeImpression});
    pairs.emplace_back(probe, fileOf.at({c.templateFinger, c.firstEnrolled}));
    for (int k = 0; k < kEnrolledImpressions; ++k) {
      const int impression = (c.firstEnrolled - 1 + k) % kImpressionsPerFinger + 1;
      pairs.emplace_back(probe, fileOf.at({c.templateFinger, impression}));
    }
    pairs.emplace_back(probe, fusedFileOf.at(c.templateFinger));
  }
  const std::optional<std::vector<double>> scores = judge.score(pairs, error);
  if (!scores) return std::nullopt;

  Split all;
  for (std::size_t p = 0; p < single.size(); ++p) {
    const bool genuine = samples[single[p].first].finger == samples[single[p].second].finger;
    (genuine ? all.genuine : all.impostor).push_back((*scores)[p]);
  }
  Split enrolled[3];
  for (std::size_t c = 0; c < trial.comparisons.size(); ++c) {
    const double* s = scores->data() + single.size() + c * kPerComparison;
    const double values[3] = {s[0], *std::max_element(s + 1, s + 1 + kEnrolledImpressions),
                              s[kPerComparison - 1]};
    const bool genuine = trial.comparisons[c].templateFinger == trial.comparisons[c].probeFinger;
    for (int k = 0; k < 3; ++k) {
      (genuine ? enrolled[k].genuine : enrolled[k].impostor).push_back(values[k]);
    }
  }
  MatcherRates rates;
  rates.equalErrorRate = equalErrorRate(all.genuine, all.impostor);
  rates.falseNonMatchAtOnePercent =
      falseNonMatchRate(all.genuine, all.impostor, kFalseMatchPercent);
  rates.enrolledOne = equalErrorRate(enrolled[0].genuine, enrolled[0].impostor);
  rates.enrolledBestOfThree = equalErrorRate(enrolled[1].genuine, enrolled[1].impostor);
  rates.enrolledFused = equalErrorRate(enrolled[2].genuine, enrolled[2].impostor);
  return rates;
}

}  // namespace

std::optional<SetSummary> summariseSet(const std::string& name, const std::vector<Sample>& samples,
                                       const EnrollmentScores& firstTrial, Bozorth3Judge* judge,
                                       std::string& error) {
  SetSummary summary;
  summary.name = name;
  summary.images = samples.size();
  std::vector<double> counts;
  for (const Sample& s : samples) {
    if (s.failed) {
      ++summary.failures;
    } else {
      counts.push_back(static_cast<double>(s.view.minutiae.size()));
    }
  }
  summary.medianMinutiae = median(counts);
  Split all;
  for (const auto& [i, j] : imagePairs(samples)) {
    const double score = samples[i].failed || samples[j].failed
                             ? 0.0
                             : qelo::matchScore(samples[i].view, samples[j].view);
    (samples[i].finger == samples[j].finger ? all.genuine : all.impostor).push_back(score);
  }
  summary.ours.equalErrorRate = equalErrorRate(all.genuine, all.impostor);
  summary.ours.falseNonMatchAtOnePercent =
      falseNonMatchRate(all.genuine, all.impostor, kFalseMatchPercent);
  summary.ours.enrolledOne = enrollmentRate(firstTrial, 0);
  summary.ours.enrolledBestOfThree = enrollmentRate(firstTrial, 1);
  summary.ours.enrolledFused = enrollmentRate(firstTrial, 2);
  if (judge != nullptr) {
    summary.bozorth3 = judgeSet(samples, firstTrial, *judge, error);
    if (!summary.bozorth3) return std::nullopt;
  }
  return summary;
}

void printSummaryTable(const std::vector<SetSummary>& summaries) {
  std::printf(
      "\n| set | matcher | failures | median minutiae | EER, all pairs | FNMR at FMR 1 %% | "
      "enrolled 1-3, probed 4-8: impression 1 / best of 3 / fused |\n"
      "|---|---|---|---|---|---|---|\n");
  const auto row = [](const SetSummary& s, const char* matcher, const MatcherRates& r) {
    std::printf("| %s | %s | %zu | %.1f | %.2f %% | %.2f %% | %.2f %% / %.2f %% / %.2f %% |\n",
                s.name.c_str(), matcher, s.failures, s.medianMinutiae, r.equalErrorRate,
                r.falseNonMatchAtOnePercent, r.enrolledOne, r.enrolledBestOfThree, r.enrolledFused);
  };
  bool judged = false;
  for (const SetSummary& s : summaries) {
    if (s.bozorth3) {
      row(s, "bozorth3", *s.bozorth3);
      judged = true;
    }
    row(s, "ours", s.ours);
  }
  if (!judged) std::printf("(bozorth3 columns skipped: no --bozorth3 executable given)\n");
  std::fflush(stdout);
}

}  // namespace benchmark_support
