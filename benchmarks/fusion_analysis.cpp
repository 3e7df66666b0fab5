// SPDX-License-Identifier: MIT
// Fusion analysis: how fused templates of every run of three enrolled impressions are
// made and how they score, per folder of F_I.png images.
//
//   fusion_analysis [--bozorth3 PROGRAM] [--first] [--fingers] [--dump DIR] FOLDER...
//
// Per set it prints how often fusion left an impression out and why (too few paired
// minutiae, too low a score, ridge fields that disagree), how large the fused templates
// are beside their anchor and how many of their minutiae more than one impression saw,
// how far corresponding minutiae of two impressions lie apart once rigidly placed (what
// skin stretch leaves after the alignment), and the equal error rates of the anchor
// alone, impression 1 alone, the best of three separate templates and the fused
// template, with our matcher and, with --bozorth3, with that program too. --first keeps
// to the first run (1-3 enrolled, 4-8 probed) only; --fingers adds a line per template and
// per genuine comparison where the fused template scores under 0.6 of the best of three by
// bozorth3, and --dump DIR writes the anchor, the fused template and the probe of each such
// comparison as bozorth3's text files into DIR, to take apart by hand, with each enrolled
// impression (STEM.impressionI.xyt) and, where it took part, its placement in the fused
// frame (STEM.impressionI.placement: rotation in radians, dx, dy).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "angles.h"
#include "benchmark_options.h"
#include "bozorth3_judge.h"
#include "enrollment_trials.h"
#include "equal_error_rate.h"
#include "fusion.h"
#include "image_samples.h"
#include "matcher.h"
#include "measurement.h"

namespace {

namespace fs = std::filesystem;

using benchmark_support::kEnrolledImpressions;
using benchmark_support::kImpressionsPerFinger;
using benchmark_support::Sample;

// Corresponding minutiae of two placed impressions: nearest within this place and direction.
constexpr double kCorrespondenceDistance = 24.0;
// Kept in radians, as angleDistance results are compared with it; the report divides by kDegree to
// print degrees.
constexpr double kCorrespondenceAngle = 40.0 * qelo::kDegree;
// A fused minutia counts as seen by an impression with a placed minutia this close.
constexpr double kSeenDistance = 12.0;
constexpr double kSeenAngle = 30.0 * qelo::kDegree;

// Kinds of template scored per comparison.
enum Kind { kFirst, kAnchor, kBestOfThree, kFused, kKinds };
// Indexed by Kind, so the two must keep the same order; kKinds is not a kind but their count, and
// sizes every per-kind array.
const char* const kKindNames[kKinds] = {"impression 1", "anchor", "best of 3", "fused"};

// One run of enrolled impressions and their fusion. The samples are borrowed from the vector in
// analyseSet, which must outlive the template. The indexes of fusion.contributed,
// fusion.placements and fusion.anchor are positions in `enrolled`, not impression numbers.
struct Template {
  int finger = 0;
  int firstEnrolled = 0;
  std::vector<const Sample*> enrolled;
  qelo::FusionResult fusion;
};

// Borrows both sides: neither the templates nor the samples may be moved or resized while
// comparisons exist.
struct Comparison {
  const Template* gallery = nullptr;
  const Sample* probe = nullptr;
};

// Takes its values by copy because it sorts them. `share` must lie in 0 to 1, and the rank is cut
// down to a whole index without interpolation: for 10 values and 0.9 the index is 8.1, so
// values[8], the ninth smallest. With 4 values and 0.5 it gives values[1], where median() would
// average the middle two.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Moves the position only; a direction has to go through applyToAngle of the same transform.
qelo::PlanePoint placed(const qelo::Minutia& m, const qelo::RigidTransform& t) {
  return t.apply({static_cast<double>(m.x), static_cast<double>(m.y)});
}

// Why impression `left` of a template did not take part: its best comparison with any
// other enrolled impression, as pairs and score.
std::string leftOutReason(const Template& t, std::size_t left) {
  std::size_t bestPairs = 0;
  double bestScore = 0.0;
  for (std::size_t k = 0; k < t.enrolled.size(); ++k) {
    // Only impressions that took part are compared here, while the class chosen in
    // describeTemplate considers all the other enrolled ones, so the two may rest on different
    // partners.
    if (k == left || !t.fusion.contributed[k]) continue;
    const qelo::MatchResult match = qelo::matchViews(t.enrolled[k]->view, t.enrolled[left]->view);
    // The two maxima are kept apart and may come from different partners: 9 pairs at 0.04 and 6
    // pairs at 0.05 are reported as 9 pairs, score 0.050.
    bestPairs = std::max(bestPairs, match.pairs.size());
    bestScore = std::max(bestScore, match.score);
  }
  char text[96];
  std::snprintf(text, sizeof text, "best link %zu pairs, score %.3f", bestPairs, bestScore);
  return text;
}

// Everything one folder's report is made of. describeTemplate fills the template figures, one
// value per template or per matched minutia, and analyseSet adds the scores once all matchers have
// run.
struct SetFigures {
  std::size_t templates = 0;
  std::size_t leftOut = 0;
  std::map<std::string, int> leftOutClasses;
  std::vector<double> fusedCount;
  std::vector<double> anchorCount;
  std::vector<double> seenOnceShare;
  std::vector<double> residualDistance;
  std::vector<double> residualAngle;
  std::vector<double> genuine[2][kKinds];  // [ours, bozorth3][kind]
  std::vector<double> impostor[2][kKinds];
  std::vector<double> firstGenuine[2][kKinds];  // the same over the run 1-3 alone
  std::vector<double> firstImpostor[2][kKinds];
  int fusedBelowBest[2] = {0, 0};  // genuine comparisons where the fused scored below best of 3
  int fusedAboveBest[2] = {0, 0};
};

// Adds one template to the figures in three passes: why impressions were left out, how many fused
// minutiae have a single witness, and how far placed minutiae lie from the anchor's. The matches
// for left-out impressions are computed again here, since only the contributed flags are read from
// the fusion result.
void describeTemplate(const Template& t, SetFigures& figures, bool perFinger) {
  const qelo::FusionResult& f = t.fusion;
  ++figures.templates;
  for (std::size_t k = 0; k < t.enrolled.size(); ++k) {
    if (f.contributed[k]) continue;
    ++figures.leftOut;
    // Its strongest comparison with another enrolled impression, and what held it back:
    // the same tests as fusion's, in order.
    qelo::MatchResult best;
    // `other` equal to k means that no partner has been compared yet, so the first comparison is
    // taken even when its score is 0.
    std::size_t other = k;
    for (std::size_t j = 0; j < t.enrolled.size(); ++j) {
      if (j == k) continue;
      qelo::MatchResult match = qelo::matchViews(t.enrolled[j]->view, t.enrolled[k]->view);
      if (other == k || match.score > best.score) {
        best = std::move(match);
        other = j;
      }
    }
    const char* reason = "no other impression";
    if (other != k) {
      // The fields go in the same order as the views did in matchViews, because best.transform
      // belongs to that order.
      const qelo::FieldAgreement field =
          qelo::compareFields(t.enrolled[other]->field, t.enrolled[k]->field, best.transform);
      // The first test that fails names the class, so the order matters: 5 pairs scoring 0.05
      // count as too few pairs, 9 pairs scoring 0.05 as too low a score, and 9 pairs scoring 0.07
      // over 80 common blocks as too small an area. The last class is what remains. The limits are
      // written out again in the texts, so both have to change together.
      if (best.pairs.size() < 7) {
        reason = "fewer than 7 paired minutiae";
      } else if (best.score < 0.06) {
        reason = "7 or more pairs, score under 0.06";
      } else if (field.overlap < 100) {
        reason = "score 0.06 to 0.075, common finger area under 100 blocks";
      } else {
        reason = "score 0.06 to 0.075, ridge directions disagree on over 3 %";
      }
    }
    // Keyed by the text itself, so equal reasons from different templates add up and the report
    // lists them alphabetically.
    ++figures.leftOutClasses[reason];
    if (perFinger) {
      std::printf("    finger %d run %d: impression %d left out (%s)\n", t.finger, t.firstEnrolled,
                  t.enrolled[k]->impression, leftOutReason(t, k).c_str());
    }
  }
  const qelo::FingerView& anchor = t.enrolled[f.anchor]->view;
  figures.fusedCount.push_back(static_cast<double>(f.view.minutiae.size()));
  figures.anchorCount.push_back(static_cast<double>(anchor.minutiae.size()));
  // How many fused minutiae one impression only saw.
  std::size_t once = 0;
  for (const qelo::Minutia& m : f.view.minutiae) {
    int seen = 0;
    for (std::size_t k = 0; k < t.enrolled.size(); ++k) {
      // An impression left out has no say, even if some of its minutiae would happen to fall close
      // by.
      if (!f.contributed[k]) continue;
      for (const qelo::Minutia& o : t.enrolled[k]->view.minutiae) {
        const qelo::PlanePoint p = placed(o, f.placements[k]);
        if (std::hypot(p.x - m.x, p.y - m.y) <= kSeenDistance &&
            qelo::angleDistance(f.placements[k].applyToAngle(o.angle), m.angle) <= kSeenAngle) {
          // Leaving the loop at the first hit counts an impression once, however many of its
          // minutiae lie within reach.
          ++seen;
          break;
        }
      }
    }
    // Zero witnesses count as well as one: a fused minutia may lie more than kSeenDistance from
    // each placed minutia. The comparison adds 0 or 1.
    once += seen <= 1;
  }
  figures.seenOnceShare.push_back(f.view.minutiae.empty()
                                      ? 0.0
                                      : static_cast<double>(once) /
                                            static_cast<double>(f.view.minutiae.size()));
  // Residuals of corresponding minutiae of each placed impression against the anchor.
  for (std::size_t k = 0; k < t.enrolled.size(); ++k) {
    // The anchor is skipped because its distance to itself would be 0 and pull the residuals down.
    if (k == f.anchor || !f.contributed[k]) continue;
    for (const qelo::Minutia& m : t.enrolled[k]->view.minutiae) {
      const qelo::PlanePoint p = placed(m, f.placements[k]);
      const double angle = f.placements[k].applyToAngle(m.angle);
      // Starting at the limit lets one test, d <= best, both enforce the limit and keep the
      // nearest. An anchor minutia 10 px away but turned by 50 degrees is passed over, and one 18
      // px away turned by 5 degrees is then taken.
      double best = kCorrespondenceDistance;
      // Negative means nothing was found within both limits; such a minutia adds no residual. Two
      // minutiae may also settle on the same anchor minutia, as the search is not one to one.
      double bestAngle = -1.0;
      for (const qelo::Minutia& a : anchor.minutiae) {
        // The anchor goes through its own placement too, so that both sides are measured in the
        // fused frame.
        const qelo::PlanePoint q = placed(a, f.placements[f.anchor]);
        const double d = std::hypot(p.x - q.x, p.y - q.y);
        const double turn =
            qelo::angleDistance(f.placements[f.anchor].applyToAngle(a.angle), angle);
        if (d <= best && turn <= kCorrespondenceAngle) {
          best = d;
          bestAngle = turn;
        }
      }
      if (bestAngle >= 0.0) {
        figures.residualDistance.push_back(best);
        figures.residualAngle.push_back(bestAngle / qelo::kDegree);
      }
    }
  }
  if (perFinger) {
    // back() is this template's share, pushed a few steps above, so this line has to stay after
    // that push.
    std::printf("    finger %d run %d: anchor %d (%zu minutiae), fused %zu, seen once %.0f %%\n",
                t.finger, t.firstEnrolled, t.enrolled[f.anchor]->impression, anchor.minutiae.size(),
                f.view.minutiae.size(), 100.0 * figures.seenOnceShare.back());
  }
}

// Counts steps round the circle of eight impressions. For the run starting at 7, impression 1
// gives (1 - 7 + 8) % 8 = 2 and is enrolled, while impression 3 gives 4 and is a probe. Adding
// kImpressionsPerFinger keeps the dividend positive for numbers from 1 to 8.
bool isEnrolled(int impression, int firstEnrolled) {
  const int step = (impression - firstEnrolled + kImpressionsPerFinger) % kImpressionsPerFinger;
  return step < kEnrolledImpressions;
}

// Works in a fixed order: read the samples, fuse the templates, list the comparisons, score them
// by each matcher, then sort the scores into genuine and impostor and print. `judge` may be null,
// which leaves out everything about bozorth3.
void analyseSet(const std::string& folder, benchmark_support::Bozorth3Judge* judge, bool firstOnly,
                bool perFinger, const std::string& dumpFolder) {
  benchmark_support::Figures extraction;
  const std::vector<Sample> samples = benchmark_support::readFolder(folder, extraction);
  std::map<int, std::map<int, const Sample*>> byFinger;
  // Pointers into `samples`, which does not change after this. Should two files give the same
  // numbers, such as 01_1.png and 1_1.png, the later one in name order is enrolled.
  for (const Sample& s : samples) byFinger[s.finger][s.impression] = &s;

  std::vector<Template> templates;
  for (int run = 1; run <= (firstOnly ? 1 : kImpressionsPerFinger); ++run) {
    for (const auto& [finger, impressions] : byFinger) {
      Template t;
      t.finger = finger;
      t.firstEnrolled = run;
      for (int k = 0; k < kEnrolledImpressions; ++k) {
        // Wraps past the last impression: run 7 takes 7, 8 and 1.
        const int impression = (run - 1 + k) % kImpressionsPerFinger + 1;
        const auto found = impressions.find(impression);
        if (found != impressions.end()) t.enrolled.push_back(found->second);
      }
      // A finger lacking an impression loses only the runs that need it: without impression 3,
      // runs 1, 2 and 3 go and the other five stay. An unreadable image still has a sample and so
      // does not drop its runs here.
      if (t.enrolled.size() != static_cast<std::size_t>(kEnrolledImpressions)) continue;
      std::vector<qelo::Impression> input;
      // Same order as `enrolled`, which is what makes the indexes in the fusion result valid for
      // it.
      for (const Sample* s : t.enrolled) input.push_back({s->view, {}, s->field});
      t.fusion = qelo::fuseImpressions(input, 0);
      templates.push_back(std::move(t));
    }
  }
  SetFigures figures;
  // `templates` is complete from here on; the pointers to its elements taken below rely on it not
  // growing again.
  for (const Template& t : templates) describeTemplate(t, figures, perFinger);

  std::vector<Comparison> comparisons;
  for (const Template& t : templates) {
    for (const Sample& probe : samples) {
      // Has to come before isEnrolled, which works modulo 8 and would take an impression 9 for
      // impression 1.
      if (probe.impression < 1 || probe.impression > kImpressionsPerFinger) continue;
      if (isEnrolled(probe.impression, t.firstEnrolled)) continue;
      // A finger with all eight impressions gives each of its templates 5 genuine probes, so 40
      // over the eight runs or 5 with --first. Every other finger's remaining impressions are
      // impostor probes.
      comparisons.push_back({&t, &probe});
    }
  }
  // Scores per comparison and kind, by each matcher.
  std::vector<std::array<double, kKinds>> scores[2];
  // The second vector stays empty without a judge; `matchers` keeps the later loops away from it.
  scores[0].resize(comparisons.size());
  for (std::size_t c = 0; c < comparisons.size(); ++c) {
    const Template& t = *comparisons[c].gallery;
    const qelo::FingerView& probe = comparisons[c].probe->view;
    double best = 0.0;
    for (const Sample* s : t.enrolled) best = std::max(best, qelo::matchScore(s->view, probe));
    // The order is that of Kind. "Impression 1" means the first of the run, so impression 4 in run
    // 4.
    scores[0][c] = {qelo::matchScore(t.enrolled[0]->view, probe),
                    qelo::matchScore(t.enrolled[t.fusion.anchor]->view, probe), best,
                    qelo::matchScore(t.fusion.view, probe)};
  }
  const int matchers = judge != nullptr ? 2 : 1;
  if (judge != nullptr) {
    std::map<const Sample*, std::size_t> fileOf;
    // A failed sample is added as an empty view, so each sample has an entry and the lookups with
    // at() below cannot throw.
    for (const Sample& s : samples) fileOf[&s] = judge->add(s.failed ? qelo::FingerView{} : s.view);
    std::map<const Template*, std::size_t> fusedOf;
    for (const Template& t : templates) fusedOf[&t] = judge->add(t.fusion.view);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const Comparison& c : comparisons) {
      const std::size_t probe = fileOf.at(c.probe);
      // Each comparison adds its enrolled impressions in order and then the fused template, and
      // the unpacking below depends on exactly this layout.
      for (const Sample* s : c.gallery->enrolled) pairs.emplace_back(probe, fileOf.at(s));
      pairs.emplace_back(probe, fusedOf.at(c.gallery));
    }
    std::string error;
    const std::optional<std::vector<double>> judged = judge->score(pairs, error);
    if (!judged) {
      std::printf("%s: %s\n", folder.c_str(), error.c_str());
      // Gives up the whole report of this folder, our matcher's rates included; main then carries
      // on with the next folder.
      return;
    }
    scores[1].resize(comparisons.size());
    for (std::size_t c = 0; c < comparisons.size(); ++c) {
      // With three enrolled impressions the stride is 4: comparison 2 starts at score 8, where
      // s[0] to s[2] are the separate templates and s[3] the fused one.
      const double* s = judged->data() + c * (kEnrolledImpressions + 1);
      scores[1][c] = {s[0], s[comparisons[c].gallery->fusion.anchor],
                      *std::max_element(s, s + kEnrolledImpressions), s[kEnrolledImpressions]};
    }
  }
  // Weak comparisons are picked by bozorth3's scores, so without a judge there is nothing to list,
  // and --dump writes files only together with --fingers and --bozorth3.
  if (perFinger && judge != nullptr) {
    for (std::size_t c = 0; c < comparisons.size(); ++c) {
      const Comparison& k = comparisons[c];
      if (k.gallery->finger != k.probe->finger) continue;
      const double* b = scores[1][c].data();
      // With a best of 50 the limit is 30: a fused score of 30 is passed over, 29 is listed. A
      // best of 0 is not listed either, unless the fused score were negative.
      if (b[kFused] >= b[kBestOfThree] * 0.6) continue;
      std::printf(
          "    low fused: finger %d run %d probe %d: bozorth3 anchor %.0f best %.0f fused %.0f; "
          "minutiae anchor %zu fused %zu probe %zu\n",
          k.gallery->finger, k.gallery->firstEnrolled, k.probe->impression, b[kAnchor],
          b[kBestOfThree], b[kFused],
          k.gallery->enrolled[k.gallery->fusion.anchor]->view.minutiae.size(),
          k.gallery->fusion.view.minutiae.size(), k.probe->view.minutiae.size());
      if (!dumpFolder.empty()) {
        // Finger 12, run 3, probe 7 gives DIR/12_3_7. The folder is not part of the name, so sets
        // sharing a DIR overwrite each other's files, and DIR has to exist beforehand, as nothing
        // here creates it.
        const std::string stem = dumpFolder + "/" + std::to_string(k.gallery->finger) + "_" +
                                 std::to_string(k.gallery->firstEnrolled) + "_" +
                                 std::to_string(k.probe->impression);
        std::ofstream(stem + ".anchor.xyt")
            << benchmark_support::bozorth3Text(k.gallery->enrolled[k.gallery->fusion.anchor]->view);
        std::ofstream(stem + ".fused.xyt")
            << benchmark_support::bozorth3Text(k.gallery->fusion.view);
        std::ofstream(stem + ".probe.xyt") << benchmark_support::bozorth3Text(k.probe->view);
        // The anchor's placement, for carrying the .anchor.xyt minutiae into the frame of
        // .fused.xyt.
        const qelo::RigidTransform& t = k.gallery->fusion.placements[k.gallery->fusion.anchor];
        std::ofstream(stem + ".placement") << t.rotation << ' ' << t.dx << ' ' << t.dy << '\n';
        for (std::size_t e = 0; e < k.gallery->enrolled.size(); ++e) {
          const std::string impression =
              stem + ".impression" + std::to_string(k.gallery->enrolled[e]->impression);
          std::ofstream(impression + ".xyt")
              << benchmark_support::bozorth3Text(k.gallery->enrolled[e]->view);
          if (!k.gallery->fusion.contributed[e]) continue;
          const qelo::RigidTransform& p = k.gallery->fusion.placements[e];
          std::ofstream(impression + ".placement")
              << p.rotation << ' ' << p.dx << ' ' << p.dy << '\n';
        }
      }
    }
  }
  for (int m = 0; m < matchers; ++m) {
    for (std::size_t c = 0; c < comparisons.size(); ++c) {
      const bool genuine = comparisons[c].gallery->finger == comparisons[c].probe->finger;
      const bool first = comparisons[c].gallery->firstEnrolled == 1;
      for (int k = 0; k < kKinds; ++k) {
        (genuine ? figures.genuine : figures.impostor)[m][k].push_back(scores[m][c][k]);
        // Run 1 is kept a second time, so that its rates can be set beside those over all runs;
        // with --first the two are the same.
        if (first) {
          (genuine ? figures.firstGenuine : figures.firstImpostor)[m][k].push_back(scores[m][c][k]);
        }
      }
      if (genuine) {
        // Ties count on neither side, so the two counts may add up to less than the number of
        // genuine comparisons.
        figures.fusedBelowBest[m] += scores[m][c][kFused] < scores[m][c][kBestOfThree];
        figures.fusedAboveBest[m] += scores[m][c][kFused] > scores[m][c][kBestOfThree];
      }
    }
  }

  std::printf("%s (%s)\n", folder.c_str(), firstOnly ? "run 1-3 only" : "every run of three");
  std::printf("  %zu templates, %zu of %zu impressions left out", figures.templates,
              figures.leftOut, figures.templates * kEnrolledImpressions);
  for (const auto& [reason, count] : figures.leftOutClasses) {
    std::printf("; %d %s", count, reason.c_str());
  }
  // The share seen by one impression is a median over templates, each weighing the same however
  // many minutiae it has.
  std::printf(
      "\n  minutiae: anchor median %.0f, fused median %.0f (90th %.0f, most %.0f); "
      "seen by one impression only: median %.0f %% of the fused\n",
      benchmark_support::median(figures.anchorCount), benchmark_support::median(figures.fusedCount),
      percentile(figures.fusedCount, 0.9), percentile(figures.fusedCount, 1.0),
      100.0 * benchmark_support::median(figures.seenOnceShare));
  // These residuals are pooled over all templates, so one with many minutiae weighs more. They
  // cannot exceed the search limits printed beside them: a minutia displaced further is missing
  // from the figures or paired with another neighbour.
  std::printf(
      "  placed minutiae against the anchor's nearest (within %.0f px, %.0f deg): "
      "distance median %.1f, 90th %.1f px; direction median %.1f, 90th %.1f deg\n",
      kCorrespondenceDistance, kCorrespondenceAngle / qelo::kDegree,
      percentile(figures.residualDistance, 0.5), percentile(figures.residualDistance, 0.9),
      percentile(figures.residualAngle, 0.5), percentile(figures.residualAngle, 0.9));
  // In the order of the first index of the score arrays.
  const char* const matcherNames[2] = {"ours", "bozorth3"};
  for (int m = 0; m < matchers; ++m) {
    std::printf("  %-8s EER", matcherNames[m]);
    for (int k = 0; k < kKinds; ++k) {
      std::printf(" %s %.2f %%%s", kKindNames[k],
                  benchmark_support::equalErrorRate(figures.genuine[m][k], figures.impostor[m][k]),
                  k + 1 < kKinds ? "," : "");
    }
    // The size of any kind would do, since each genuine comparison adds one score to every kind.
    std::printf("; genuine fused below / above best of 3: %d / %d of %zu\n",
                figures.fusedBelowBest[m], figures.fusedAboveBest[m], figures.genuine[m][0].size());
    // Shows the tails that decide the error rate: the highest impostor scores against the lowest
    // genuine ones.
    std::printf("  %-8s impostor 99th / most, genuine 2nd / 5th percentile:", matcherNames[m]);
    for (int k = 0; k < kKinds; ++k) {
      std::printf(" %.3g / %.3g, %.3g / %.3g%s", percentile(figures.impostor[m][k], 0.99),
                  percentile(figures.impostor[m][k], 1.0), percentile(figures.genuine[m][k], 0.02),
                  percentile(figures.genuine[m][k], 0.05), k + 1 < kKinds ? ";" : "\n");
    }
    std::printf("  %-8s run 1-3:", matcherNames[m]);
    for (int k = 0; k < kKinds; ++k) {
      std::printf(" %.2f %%%s",
                  benchmark_support::equalErrorRate(figures.firstGenuine[m][k],
                                                    figures.firstImpostor[m][k]),
                  k + 1 < kKinds ? " /" : "\n");
    }
  }
  // Lets a finished folder's report appear before the next one is worked on, even when the output
  // goes to a file or pipe.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // One judge serves all folders, so the views added for earlier sets stay with it, and each set
  // uses only the numbers its own add calls returned.
  std::optional<benchmark_support::Bozorth3Judge> judge;
  bool firstOnly = false;
  bool perFinger = false;
  std::string dumpFolder;
  std::string bozorth3Program;
  std::vector<std::string> folders;
  namespace po = boost::program_options;
  po::options_description described("Options");
  // clang-format off
  described.add_options()
      ("bozorth3", po::value(&bozorth3Program)->value_name("PROGRAM"),
           "also score every set with this bozorth3 executable")
      ("first", po::bool_switch(&firstOnly), "the first run alone (1-3 enrolled, 4-8 probed)")
      ("fingers", po::bool_switch(&perFinger),
           "a line per template and per weak genuine comparison")
      ("dump", po::value(&dumpFolder)->value_name("DIR"),
           "write each weak comparison's templates as bozorth3 files into DIR")
      ("folder", po::value(&folders)->value_name("FOLDER"), "folders of F_I.png images");
  // clang-format on
  po::positional_options_description positional;
  // -1 lets any number of bare arguments count as folders.
  positional.add("folder", -1);
  // A status means the program should end now with that exit code; an empty result means carry on.
  if (const std::optional<int> status = benchmark_support::parseBenchmarkOptions(
          argc, argv,
          "fusion_analysis [--bozorth3 PROGRAM] [--first] [--fingers] [--dump DIR] FOLDER...",
          described, positional, std::cout, std::cerr)) {
    return *status;
  }
  // Opened before any folder is read, so that an unusable program ends the run at once with status
  // 2 and not after a long extraction.
  if (!bozorth3Program.empty()) {
    std::string error;
    std::optional<benchmark_support::Bozorth3Judge> opened =
        benchmark_support::Bozorth3Judge::open(bozorth3Program, error);
    if (!opened) {
      std::fprintf(stderr, "fusion_analysis: %s\n", error.c_str());
      return 2;
    }
    judge.emplace(std::move(*opened));
  }
  for (const std::string& folder : folders) {
    // An absent folder is reported but does not change the exit code, which stays 0.
    if (!fs::is_directory(folder)) {
      std::printf("%s: absent, skipped\n", folder.c_str());
      continue;
    }
    analyseSet(folder, judge ? &*judge : nullptr, firstOnly, perFinger, dumpFolder);
  }
  return 0;
}
