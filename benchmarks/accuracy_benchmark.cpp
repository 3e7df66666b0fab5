// SPDX-License-Identifier: MIT
// Prints the accuracy of our extractor and matcher: over folders of images named
// F_I.png (finger F, impression I) and over a synthetic set with known minutiae. Each
// equal error rate with our matcher has beside it the rate with a pair-table matcher that
// reads the minutiae from the records we write and does not divide by minutiae counts.
//
//   accuracy_benchmark [--fingers N] [--seed S] [--no-synthetic] [--details] [--outlines]
//                      [--no-fields] [--alignments FILE] [--strangers]
//                      [--bozorth3 PROGRAM] [--summary] [FOLDER...]
//
// --details also shows where the fused template of impressions 1-3 falls behind: the
// fingers whose enrolled impressions did not all align, with their pairwise comparisons,
// and the weakest genuine and strongest impostor comparisons against fused templates,
// each beside its score against the separate templates; and, for every run of three, the
// fingers whose impressions did not all align.
// Where fusion left impressions out, the best of three and the fused template are also
// scored over the templates to which every enrolled impression contributed, to tell
// what the impressions left out cost from what fusing costs.
// --no-fields leaves the coarse ridge fields out of fusion, which then aligns impressions
// on their minutiae alone.
// --outlines gives fusion the outline of each impression's finger area, as the enrollment
// does, instead of leaving it to take the hull of the impression's minutiae.
// --alignments writes to FILE, as comma-separated lines below a line of field names,
// every pair of images of every set compared: set (quoted), finger and impression of
// each, same finger (1 or 0), score, minutiae paired, blocks of finger area in common,
// agreement of the ridge directions there, whether fusion would place one on the
// other, and the minutiae paired and their score once the second, placed on the first,
// follows the skin's stretch as fusion makes it.
// --strangers fuses every two impressions in a row of a finger with each impression of
// every other finger and counts the strangers fusion takes in (it should take none).
// --seed picks other synthetic fingers (the moderate set starts at S, the hard one at
// S + 4000; 1000 by default), to tell a real gain from the luck of one set.
// --bozorth3 names a bozorth3 executable (NIST NBIS), a matcher that knows nothing of
// ours: every set's records are then also scored by it, over all pairs of single images
// and over the first enrollment trial, and the table at the end gives its rates beside
// ours. Without it those rows are left out, saying so. --summary prints that table alone.
// Without folders it reads ../shared/data/fvc2000_db2_b and fvc2000_db4_b from the
// working directory (the repository root), skipping a folder that is absent.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchmark_options.h"
#include "coarse_field.h"
#include "csv_fields.h"
#include "enrollment_trials.h"
#include "equal_error_rate.h"
#include "fusion.h"
#include "image_samples.h"
#include "matcher.h"
#include "measurement.h"
#include "minutia_pairing.h"
#include "pair_table_matcher.h"
#include "set_summary.h"

namespace {

using benchmark_support::Comparison;
using benchmark_support::EnrollmentScores;
using benchmark_support::equalErrorRate;
using benchmark_support::Figures;
using benchmark_support::kEnrolledImpressions;
using benchmark_support::kImpressionsPerFinger;
using benchmark_support::median;
using benchmark_support::millisecondsSince;
using benchmark_support::pairTableScore;
using benchmark_support::Sample;
using benchmark_support::SyntheticSet;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kPi = 3.14159265358979323846;
// A found minutia is the true one when this close in place and direction.
constexpr double kHitDistance = 10.0;
constexpr double kHitAngle = 30.0 * kPi / 180.0;
// Impostor scores are reported separately for comparisons pairing at least this many
// minutiae: fusion asks a lower score of those.
constexpr std::size_t kManyPairs = 8;
// How many of the weakest genuine and strongest impostor comparisons --details lists.
constexpr std::size_t kDetailedComparisons = 6;

struct Options {
  bool details = false;
  benchmark_support::FusionInputs fusion;
  std::FILE* alignments = nullptr;  // where --alignments writes, if given
  bool strangers = false;           // try fusing impressions of other fingers
  bool summaryOnly = false;         // the table of every set alone
};

std::vector<qelo::Minutia> truthOf(const std::vector<synth::Minutia>& known) {
  std::vector<qelo::Minutia> truth;
  for (const synth::Minutia& m : known) {
    truth.push_back({static_cast<int>(std::lround(m.x)), static_cast<int>(std::lround(m.y)),
                     m.direction,
                     m.type == synth::MinutiaType::Ending ? qelo::MinutiaType::Ending
                                                          : qelo::MinutiaType::Bifurcation,
                     0});
  }
  return truth;
}

void printExtraction(const std::vector<Sample>& samples, const Figures& figures) {
  std::vector<double> minutiaeCounts;
  for (const Sample& s : samples) {
    if (!s.failed) minutiaeCounts.push_back(static_cast<double>(s.view.minutiae.size()));
  }
  std::printf(
      "  %zu images, %zu failures, median extraction %.2f ms per image, median minutiae %.1f\n",
      samples.size(), figures.failures, median(figures.extractionMilliseconds),
      median(minutiaeCounts));
  std::size_t found = 0;
  std::size_t truth = 0;
  std::size_t hits = 0;
  for (const Sample& s : samples) {
    if (s.truth.empty()) continue;
    const qelo::PairingCounts counts =
        qelo::pairMinutiae(s.view.minutiae, truthOf(s.truth), kHitDistance, kHitAngle);
    found += counts.found;
    truth += counts.expected;
    hits += counts.paired;
  }
  if (truth > 0) {
    std::printf(
        "  minutiae against the truth (%.0f px, %.0f deg): precision %.1f %%, recall %.1f %%\n",
        kHitDistance, kHitAngle * 180.0 / kPi,
        found == 0 ? 0.0 : 100.0 * static_cast<double>(hits) / static_cast<double>(found),
        100.0 * static_cast<double>(hits) / static_cast<double>(truth));
  }
}

void printSingleImages(const std::vector<Sample>& samples) {
  std::vector<double> genuine;
  std::vector<double> impostor;
  std::vector<double> matchMilliseconds;
  std::size_t mostImpostorPairs = 0;
  double highestImpostorScore = 0.0;
  double highestOnManyPairs = 0.0;
  std::size_t impostorsAligning = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      const Clock::time_point start = Clock::now();
      const qelo::MatchResult match = qelo::matchViews(samples[i].view, samples[j].view);
      matchMilliseconds.push_back(millisecondsSince(start));
      const bool sameFinger = samples[i].finger == samples[j].finger;
      (sameFinger ? genuine : impostor).push_back(match.score);
      if (!sameFinger) {
        mostImpostorPairs = std::max(mostImpostorPairs, match.pairs.size());
        highestImpostorScore = std::max(highestImpostorScore, match.score);
        if (match.pairs.size() >= kManyPairs) {
          highestOnManyPairs = std::max(highestOnManyPairs, match.score);
        }
        impostorsAligning += qelo::alignsForFusion(match, samples[i].field, samples[j].field);
      }
    }
  }
  std::printf(
      "  single images: EER %.2f %% over %zu genuine and %zu impostor pairs; "
      "median match %.3f ms\n",
      equalErrorRate(genuine, impostor), genuine.size(), impostor.size(),
      median(matchMilliseconds));
  std::printf(
      "  impostor pairs: at most %zu minutiae paired, highest score %.4f (%.4f with %zu or more "
      "paired), %zu would align for fusion\n",
      mostImpostorPairs, highestImpostorScore, highestOnManyPairs, kManyPairs, impostorsAligning);
}

void printPairTableSingleImages(const std::vector<Sample>& samples) {
  std::vector<double> genuine;
  std::vector<double> impostor;
  std::vector<double> matchMilliseconds;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      const Clock::time_point start = Clock::now();
      const double score =
          static_cast<double>(pairTableScore(samples[i].pairTable, samples[j].pairTable));
      matchMilliseconds.push_back(millisecondsSince(start));
      (samples[i].finger == samples[j].finger ? genuine : impostor).push_back(score);
    }
  }
  std::printf(
      "  single images, pair-table matcher: EER %.2f %%, median score genuine %.0f, "
      "impostor %.0f; median match %.3f ms\n",
      equalErrorRate(genuine, impostor), median(genuine), median(impostor),
      median(matchMilliseconds));
}

// The best of three and the fused template again, over the templates to which every
// enrolled impression contributed: this tells what leaving an impression out costs the
// fused template from what fusing itself costs.
void printWhereEveryImpressionTookPart(const EnrollmentScores& scores) {
  std::vector<double> genuine[2];
  std::vector<double> impostor[2];
  std::vector<double> pairTableGenuine[2];
  std::vector<double> pairTableImpostor[2];
  for (const Comparison& c : scores.comparisons) {
    if (!c.everyImpressionTookPart) continue;
    const bool sameFinger = c.templateFinger == c.probeFinger;
    for (int k = 0; k < 2; ++k) {
      (sameFinger ? genuine : impostor)[k].push_back(c.scores[k + 1]);
      (sameFinger ? pairTableGenuine : pairTableImpostor)[k].push_back(c.pairTableScores[k + 1]);
    }
  }
  if (genuine[0].empty() || impostor[0].empty()) return;
  std::printf(
      "    where every enrolled impression took part (%zu of %zu templates): EER best of "
      "three %.2f %%, fused %.2f %%; pair-table matcher %.2f %%, %.2f %%\n",
      scores.completeTemplates, scores.fingers, equalErrorRate(genuine[0], impostor[0]),
      equalErrorRate(genuine[1], impostor[1]),
      equalErrorRate(pairTableGenuine[0], pairTableImpostor[0]),
      equalErrorRate(pairTableGenuine[1], pairTableImpostor[1]));
}

void printEnrollmentScores(const EnrollmentScores& scores) {
  std::printf("    EER one impression %.2f %%, best of three %.2f %%, fused %.2f %%\n",
              equalErrorRate(scores.genuine[0], scores.impostor[0]),
              equalErrorRate(scores.genuine[1], scores.impostor[1]),
              equalErrorRate(scores.genuine[2], scores.impostor[2]));
  std::printf(
      "    pair-table matcher: EER one impression %.2f %%, best of three %.2f %%, "
      "fused %.2f %%\n",
      equalErrorRate(scores.pairTableGenuine[0], scores.pairTableImpostor[0]),
      equalErrorRate(scores.pairTableGenuine[1], scores.pairTableImpostor[1]),
      equalErrorRate(scores.pairTableGenuine[2], scores.pairTableImpostor[2]));
  std::printf("    fusion: median %.2f ms per finger, %zu of %zu impressions left out\n",
              median(scores.fusionMilliseconds), scores.dropped,
              scores.fingers * kEnrolledImpressions);
  if (scores.dropped > 0) printWhereEveryImpressionTookPart(scores);
}

void printComparison(const Comparison& c) {
  std::printf("      template %d, probe %d_%d: fused %.4f, best of three %.4f, one %.4f\n",
              c.templateFinger, c.probeFinger, c.probeImpression, c.scores[2], c.scores[1],
              c.scores[0]);
}

void printDetails(const EnrollmentScores& scores) {
  for (const std::string& note : scores.fusionNotes) std::printf("    %s\n", note.c_str());
  std::vector<Comparison> genuine;
  std::vector<Comparison> impostor;
  for (const Comparison& c : scores.comparisons) {
    (c.templateFinger == c.probeFinger ? genuine : impostor).push_back(c);
  }
  const auto byFused = [](const Comparison& a, const Comparison& b) {
    return a.scores[2] < b.scores[2];
  };
  std::sort(genuine.begin(), genuine.end(), byFused);
  std::sort(impostor.rbegin(), impostor.rend(), byFused);
  std::printf("    weakest genuine comparisons against the fused template:\n");
  for (std::size_t i = 0; i < std::min(kDetailedComparisons, genuine.size()); ++i) {
    printComparison(genuine[i]);
  }
  std::printf("    strongest impostor comparisons against a fused template:\n");
  for (std::size_t i = 0; i < std::min(kDetailedComparisons, impostor.size()); ++i) {
    printComparison(impostor[i]);
  }
}

// Impressions 1 to 3 of each finger enrolled, 4 to 8 probed against every finger; then,
// as a steadier figure with eight times the comparisons, every run of three impressions
// in turn (1-3, 2-4, ..., 8-1-2) enrolled and the other five probed.
void printEnrollment(const std::vector<Sample>& samples, const Options& options) {
  const EnrollmentScores first = scoreEnrollment(samples, 1, options.fusion);
  if (first.fingers == 0 || first.genuine[0].empty()) {
    std::printf("  enrollment: skipped, no finger has impressions 1 to %d and probes\n",
                kEnrolledImpressions);
    return;
  }
  std::printf("  enrolled 1-%d, probed %d-%d (%zu genuine, %zu impostor comparisons):\n",
              kEnrolledImpressions, kEnrolledImpressions + 1, kImpressionsPerFinger,
              first.genuine[0].size(), first.impostor[0].size());
  printEnrollmentScores(first);
  if (options.details) printDetails(first);
  EnrollmentScores all = first;
  for (int firstEnrolled = 2; firstEnrolled <= kImpressionsPerFinger; ++firstEnrolled) {
    all.append(scoreEnrollment(samples, firstEnrolled, options.fusion));
  }
  std::printf(
      "  every run of %d enrolled, the others probed (%zu genuine, %zu impostor comparisons):\n",
      kEnrolledImpressions, all.genuine[0].size(), all.impostor[0].size());
  printEnrollmentScores(all);
  if (options.details && !all.fusionNotes.empty()) {
    std::printf("    every run's fingers with impressions left out:\n");
    for (const std::string& note : all.fusionNotes) std::printf("      %s\n", note.c_str());
  }
}

// One line per pair of images of the set: both images, whether they show one finger, and
// the best alignment's score, minutiae paired, blocks of finger area in common and how
// the ridge directions agree there.
// The first line of the --alignments file: the names of its fields.
constexpr const char* kAlignmentsHeader =
    "set,finger_a,impression_a,finger_b,impression_b,same_finger,score,paired_minutiae,"
    "common_blocks,direction_agreement,direction_discordance,aligns_for_fusion,stretched_pairs,"
    "stretched_score\n";

void writeAlignments(std::FILE* out, const std::string& set, const std::vector<Sample>& samples) {
  const std::string setField = benchmark_support::quotedCsvField(set);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      const Sample& a = samples[i];
      const Sample& b = samples[j];
      const qelo::MatchResult match = qelo::matchViews(a.view, b.view);
      const qelo::FieldAgreement field = qelo::compareFields(a.field, b.field, match.transform);
      const qelo::StretchedPairing stretched =
          qelo::pairAfterStretch(a.view, b.view, match.transform);
      std::fprintf(out, "%s,%d,%d,%d,%d,%d,%.5f,%zu,%d,%.4f,%.4f,%d,%zu,%.5f\n", setField.c_str(),
                   a.finger, a.impression, b.finger, b.impression, a.finger == b.finger ? 1 : 0,
                   match.score, match.pairs.size(), field.overlap, field.agreement,
                   field.discordance, qelo::alignsForFusion(match) ? 1 : 0, stretched.pairs,
                   stretched.score);
    }
  }
}

// Fuses two impressions in a row of each finger with each impression of every other
// finger, as an enrollment would where the wrong finger touched once, and counts how often
// the stranger was taken in.
void printStrangers(const std::vector<Sample>& samples, const Options& options) {
  std::size_t tried = 0;
  std::size_t taken = 0;
  for (const Sample& first : samples) {
    const auto second = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) {
      return s.finger == first.finger &&
             s.impression == first.impression % kImpressionsPerFinger + 1;
    });
    if (second == samples.end()) continue;
    for (const Sample& stranger : samples) {
      if (stranger.finger == first.finger) continue;
      const auto impressionOf = [&](const Sample& s) {
        return qelo::Impression{s.view, {}, options.fusion.fields ? s.field : qelo::CoarseField{}};
      };
      const std::vector<qelo::Impression> impressions = {impressionOf(first), impressionOf(*second),
                                                         impressionOf(stranger)};
      const qelo::FusionResult fusion = qelo::fuseImpressions(impressions, 0);
      ++tried;
      // A stranger of better quality than two impressions that do not align becomes the
      // anchor on its own; it is taken in only when placed together with either of them.
      if (fusion.contributed[2] && (fusion.contributed[0] || fusion.contributed[1])) {
        ++taken;
        std::printf("    stranger %d_%d taken into %d_%d + %d_%d\n", stranger.finger,
                    stranger.impression, first.finger, first.impression, second->finger,
                    second->impression);
      }
    }
  }
  std::printf("  strangers: %zu of %zu impressions of another finger taken into a fusion of two\n",
              taken, tried);
}

void report(const std::string& title, const std::vector<Sample>& samples, const Figures& figures,
            const Options& options) {
  if (options.summaryOnly) return;
  std::printf("%s\n", title.c_str());
  if (options.alignments != nullptr) writeAlignments(options.alignments, title, samples);
  printExtraction(samples, figures);
  printSingleImages(samples);
  printPairTableSingleImages(samples);
  printEnrollment(samples, options);
  if (options.strangers) printStrangers(samples, options);
  std::fflush(stdout);
}

// Adds the set's line of the closing table; false when bozorth3 failed, saying why.
bool summarise(const std::string& name, const std::vector<Sample>& samples, const Options& options,
               std::optional<benchmark_support::Bozorth3Judge>& judge,
               std::vector<benchmark_support::SetSummary>& summaries) {
  std::string error;
  const std::optional<benchmark_support::SetSummary> summary = benchmark_support::summariseSet(
      name, samples, scoreEnrollment(samples, 1, options.fusion), judge ? &*judge : nullptr, error);
  if (!summary) {
    std::printf("%s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  summaries.push_back(*summary);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  int syntheticFingers = 10;
  std::uint64_t firstSeed = 1000;
  Options options;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> alignments(nullptr, std::fclose);
  std::optional<benchmark_support::Bozorth3Judge> judge;
  std::int64_t seed = static_cast<std::int64_t>(firstSeed);
  std::string alignmentsPath;
  std::string bozorth3Program;
  bool noSynthetic = false;
  bool keepFieldsOut = false;
  namespace po = boost::program_options;
  using benchmark_support::atLeast;
  po::options_description described("Options");
  // clang-format off
  described.add_options()
      ("fingers", po::value(&syntheticFingers)->value_name("N")->default_value(syntheticFingers)
           ->notifier(atLeast(0, "fingers")), "synthetic fingers of the moderate set")
      ("seed", po::value(&seed)->value_name("S")->default_value(seed)
           ->notifier(atLeast<std::int64_t>(0, "seed")), "first seed of the synthetic sets")
      ("no-synthetic", po::bool_switch(&noSynthetic), "leave the synthetic sets out")
      ("details", po::bool_switch(&options.details), "show where fusion falls behind")
      ("outlines", po::bool_switch(&options.fusion.outlines),
           "give fusion each impression's finger outline")
      ("no-fields", po::bool_switch(&keepFieldsOut), "leave the coarse ridge fields out of fusion")
      ("alignments", po::value(&alignmentsPath)->value_name("FILE"),
           "write every pair compared to FILE (CSV)")
      ("strangers", po::bool_switch(&options.strangers), "count the strangers fusion takes in")
      ("bozorth3", po::value(&bozorth3Program)->value_name("PROGRAM"),
           "also score every set with this bozorth3 executable")
      ("summary", po::bool_switch(&options.summaryOnly), "print the closing table alone")
      ("folder", po::value(&folders)->value_name("FOLDER"), "folders of F_I.png images");
  // clang-format on
  po::positional_options_description positional;
  positional.add("folder", -1);
  if (const std::optional<int> status = benchmark_support::parseBenchmarkOptions(
          argc, argv,
          "accuracy_benchmark [--fingers N] [--seed S] [--no-synthetic] [--details] [--outlines]\n"
          "       [--no-fields] [--alignments FILE] [--strangers] [--bozorth3 PROGRAM]\n"
          "       [--summary] [FOLDER...]",
          described, positional, std::cout, std::cerr)) {
    return *status;
  }
  firstSeed = static_cast<std::uint64_t>(seed);
  if (noSynthetic) syntheticFingers = 0;
  if (keepFieldsOut) options.fusion.fields = false;
  if (!alignmentsPath.empty()) {
    alignments.reset(std::fopen(alignmentsPath.c_str(), "w"));
    if (!alignments) {
      std::printf("cannot write %s\n", alignmentsPath.c_str());
      return 1;
    }
    options.alignments = alignments.get();
    std::fputs(kAlignmentsHeader, options.alignments);
  }
  if (!bozorth3Program.empty()) {
    std::string error;
    std::optional<benchmark_support::Bozorth3Judge> opened =
        benchmark_support::Bozorth3Judge::open(bozorth3Program, error);
    if (!opened) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    judge.emplace(std::move(*opened));
  }
  std::vector<benchmark_support::SetSummary> summaries;
  if (folders.empty()) {
    folders = {"../shared/data/fvc2000_db2_b", "../shared/data/fvc2000_db4_b"};
  }
  for (const std::string& folder : folders) {
    if (!fs::is_directory(folder)) {
      std::printf("%s: absent, skipped\n", folder.c_str());
      continue;
    }
    Figures figures;
    const std::vector<Sample> samples = benchmark_support::readFolder(folder, figures);
    report(folder, samples, figures, options);
    // "data/set/" names its set too: the name is that of the folder itself.
    const std::string setName = fs::weakly_canonical(folder).filename().string();
    if (!summarise(setName, samples, options, judge, summaries)) {
      return 1;
    }
  }
  if (syntheticFingers > 0) {
    // The moderate set is easy for the matcher; the hard one tells changes apart: poor
    // prints, twice the fingers, and touches that move further so impressions overlap less.
    SyntheticSet moderate{
        "moderate quality", syntheticFingers, synth::Quality::Moderate, {}, firstSeed};
    SyntheticSet hard{"poor quality, shifts up to 45 %, turns up to 40 degrees",
                      2 * syntheticFingers,
                      synth::Quality::Poor,
                      {},
                      firstSeed + 4000};
    hard.options.maxShiftFraction = 0.45;
    hard.options.maxRotationDegrees = 40.0;
    for (const SyntheticSet& set : {moderate, hard}) {
      Figures figures;
      const std::vector<Sample> samples = benchmark_support::makeSyntheticSet(set, figures);
      report("synthetic, " + std::to_string(set.fingers) + " fingers x " +
                 std::to_string(kImpressionsPerFinger) + " impressions, " + set.name +
                 ", seeds from " + std::to_string(set.firstSeed + 1),
             samples, figures, options);
      if (!summarise("synthetic, " + set.name, samples, options, judge, summaries)) return 1;
    }
  }
  benchmark_support::printSummaryTable(summaries);
  return 0;
}
