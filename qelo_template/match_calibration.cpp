// SPDX-License-Identifier: MIT
// Measures the matcher over folders of templates named F_I.* (finger F,
// impression I), one folder a set: genuine pairs share a finger, impostor pairs
// do not, and pairs never cross folders. Prints per set and pooled the equal
// error rate, the false non-match rates at false match rates of 1 % and
// 0.01 %, and the pooled impostor score thresholds that qelo-template's
// decisions use.
//   match_calibration FOLDER...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "match_decision.h"
#include "matcher.h"
#include "template_file.h"

namespace {

namespace fs = std::filesystem;

// Scores all pairs of templates within each folder and derives error rates and thresholds from
// them. main fills one Scores per folder, reports it, and appends it to a pooled one that gets the
// final threshold table. thresholdAt reads by rank and needs the impostor scores sorted from the
// highest, while fraction and equalErrorRate accept any order. The exit code is 2 for missing
// arguments or a folder that cannot be listed, and 1 when the pool lacks either kind of pair.
struct Scores {
  std::vector<double> genuine;
  std::vector<double> impostor;
};

// The smallest threshold that lets at most `rate` of the impostor scores
// (sorted from the highest) reach it.
double thresholdAt(const std::vector<double>& impostorDescending, double rate) {
  // With 250 impostor scores and a rate of 0.01, 2 may pass, so the threshold goes just above the
  // third highest, at index 2. Scores tied with that one are kept out too.
  const auto allowed =
      static_cast<std::size_t>(std::floor(rate * double(impostorDescending.size())));
  // Covers an empty list, where there is no score to index.
  if (allowed >= impostorDescending.size()) return 0.0;
  // The next double upwards is needed because a score equal to the threshold counts as a match.
  return std::nextafter(impostorDescending[allowed], 2.0);
}

// below selects misses (score under the threshold), otherwise matches (score at or above it), so a
// tie falls on exactly one side.
double fraction(const std::vector<double>& scores, double threshold, bool below) {
  std::size_t count = 0;
  for (double score : scores) count += below ? score < threshold : score >= threshold;
  return scores.empty() ? 0.0 : double(count) / double(scores.size());
}

// Tries each score as a threshold and returns the mean of both error rates where they lie closest.
// Genuine 0.4, 0.8 and impostor 0.1, 0.5 meet at threshold 0.5, where both are 0.5. Every
// threshold rescans all scores, so the cost grows with the square of their number.
double equalErrorRate(const Scores& scores) {
  std::vector<double> thresholds = scores.genuine;
  thresholds.insert(thresholds.end(), scores.impostor.begin(), scores.impostor.end());
  std::sort(thresholds.begin(), thresholds.end());
  double best = 1.0, rate = 1.0;
  for (double threshold : thresholds) {
    const double falseNonMatch = fraction(scores.genuine, threshold, true);
    const double falseMatch = fraction(scores.impostor, threshold, false);
    if (std::abs(falseNonMatch - falseMatch) < best) {
      best = std::abs(falseNonMatch - falseMatch);
      rate = (falseNonMatch + falseMatch) / 2.0;
    }
  }
  return rate;
}

// Takes the scores by value, so sorting here leaves the caller's order alone.
void report(const std::string& name, Scores scores) {
  if (scores.genuine.empty() || scores.impostor.empty()) {
    std::printf("%-22s %6zu %7zu  too few pairs of templates to measure\n", name.c_str(),
                scores.genuine.size(), scores.impostor.size());
    return;
  }
  std::sort(scores.impostor.begin(), scores.impostor.end(), std::greater<>());
  const double at1 = thresholdAt(scores.impostor, 1e-2);
  const double at4 = thresholdAt(scores.impostor, 1e-4);
  std::printf("%-22s %6zu %7zu  EER %5.2f %%  FNMR at FMR 1 %%: %5.2f %%  at 0.01 %%: %5.2f %%\n",
              name.c_str(), scores.genuine.size(), scores.impostor.size(),
              100.0 * equalErrorRate(scores), 100.0 * fraction(scores.genuine, at1, true),
              100.0 * fraction(scores.genuine, at4, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::printf("usage: match_calibration FOLDER...\n");
    return argc < 2 ? 2 : 0;
  }
  Scores pooled;
  std::printf("%-22s %6s %7s\n", "set", "genuine", "impostor");
  for (int i = 1; i < argc; ++i) {
    std::vector<std::pair<std::string, qelo::FingerView>> templates;
    std::vector<fs::path> files;
    std::error_code listing;
    // The error_code forms report a failure through listing instead of throwing; the check after
    // the loop then discards a partial listing.
    for (fs::directory_iterator entry(argv[i], listing), end; !listing && entry != end;
         entry.increment(listing)) {
      files.push_back(entry->path());
    }
    if (listing) {
      std::cerr << "match_calibration: " << argv[i] << ": " << listing.message() << "\n";
      return 2;
    }
    // Directory order is unspecified; sorting makes the order of pairs repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      try {
        // "12_3.txt" gives the finger "12"; a name without an underscore is used whole.
        const std::string stem = file.stem().string();
        templates.emplace_back(
            stem.substr(0, stem.find('_')),
            qelo_template::viewAt500Dpi(qelo_template::readTemplateFile(file.string())));
      } catch (const std::exception& error) {
        // A template that cannot be read is reported and left out, and the run goes on.
        std::cerr << error.what() << "\n";
      }
    }
    Scores scores;
    for (std::size_t a = 0; a < templates.size(); ++a) {
      for (std::size_t b = a + 1; b < templates.size(); ++b) {
        const double score = qelo::matchScore(templates[a].second, templates[b].second);
        (templates[a].first == templates[b].first ? scores.genuine : scores.impostor)
            .push_back(score);
      }
    }
    // "sets/a/" has an empty filename after its last slash, so the parent path supplies the name
    // "a".
    const fs::path folder = fs::path(argv[i]).lexically_normal();
    report((folder.has_filename() ? folder : folder.parent_path()).filename().string(), scores);
    pooled.genuine.insert(pooled.genuine.end(), scores.genuine.begin(), scores.genuine.end());
    pooled.impostor.insert(pooled.impostor.end(), scores.impostor.begin(), scores.impostor.end());
  }
  report("all sets", pooled);
  if (pooled.genuine.empty() || pooled.impostor.empty()) return 1;
  // Sorted again because report only sorted its own copy.
  std::sort(pooled.impostor.begin(), pooled.impostor.end(), std::greater<>());
  for (double rate : {1e-1, 1e-2, 1e-3, 1e-4}) {
    const double threshold = thresholdAt(pooled.impostor, rate);
    std::printf("FMR %-7g threshold %.4f  FNMR %5.2f %%\n", rate, threshold,
                100.0 * fraction(pooled.genuine, threshold, true));
  }
  return 0;
}
