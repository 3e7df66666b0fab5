// SPDX-License-Identifier: MIT
#include "enrollment_trials.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "coarse_field.h"
#include "fusion.h"
#include "matcher.h"
#include "measurement.h"

namespace benchmark_support {
namespace {

using Clock = std::chrono::steady_clock;

double pairTableValue(const PairTable& probe, const PairTable& gallery) {
  return static_cast<double>(pairTableScore(probe, gallery));
}

// Which enrolled impressions of `finger` the fusion left out, and how each pair of them
// compared: pairs of minutiae and score.
std::string describeFusion(int finger, const std::vector<const Sample*>& views,
                           const qelo::FusionResult& fusion) {
  std::string note = "finger " + std::to_string(finger) + ": left out";
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (!fusion.contributed[i]) note += " " + std::to_string(views[i]->impression);
  }
  note += "; anchor " + std::to_string(views[fusion.anchor]->impression) + "; compared";
  const char* separator = " ";
  for (std::size_t a = 0; a < views.size(); ++a) {
    for (std::size_t b = a + 1; b < views.size(); ++b) {
      const qelo::MatchResult match = qelo::matchViews(views[a]->view, views[b]->view);
      const qelo::FieldAgreement field =
          qelo::compareFields(views[a]->field, views[b]->field, match.transform);
      char text[160];
      std::snprintf(text, sizeof text,
                    "%s%d-%d: %zu paired (score %.4f, %d blocks in common, %.1f %% discordant)",
                    separator, views[a]->impression, views[b]->impression, match.pairs.size(),
                    match.score, field.overlap, 100.0 * field.discordance);
      note += text;
      separator = ", ";
    }
  }
  return note;
}

bool isEnrolled(int impression, int firstEnrolled) {
  const int step = (impression - firstEnrolled + kImpressionsPerFinger) % kImpressionsPerFinger;
  return impression >= 1 && impression <= kImpressionsPerFinger && step < kEnrolledImpressions;
}

// The templates of one finger: its first enrolled impression alone, the enrolled
// impressions separately, and their fusion.
struct Templates {
  const Sample* first = nullptr;
  std::vector<const Sample*> separate;
  qelo::FingerView fused;
  PairTable fusedPairTable;
  bool complete = false;  // every enrolled impression contributed to the fusion
};

// Fuses the enrolled impressions `views` of `finger`, adding the fusion's time and
// the impressions it left out to `scores`.
Templates makeTemplates(int finger, const std::vector<const Sample*>& views, int firstEnrolled,
                        const FusionInputs& inputs, EnrollmentScores& scores) {
  Templates t;
  std::vector<qelo::Impression> impressions;
  for (const Sample* s : views) {
    if (s->impression == firstEnrolled) t.first = s;
    t.separate.push_back(s);
    impressions.push_back(
        {s->view, inputs.outlines ? qelo::fingerOutline(s->field) : std::vector<qelo::PlanePoint>{},
         inputs.fields ? s->field : qelo::CoarseField{}});
  }
  const Clock::time_point start = Clock::now();
  const qelo::FusionResult fusion = qelo::fuseImpressions(impressions, 0);
  scores.fusionMilliseconds.push_back(millisecondsSince(start));
  const auto leftOut = std::count(fusion.contributed.begin(), fusion.contributed.end(), false);
  scores.dropped += static_cast<std::size_t>(leftOut);
  t.complete = leftOut == 0;
  scores.completeTemplates += t.complete;
  if (!t.complete) scores.fusionNotes.push_back(describeFusion(finger, views, fusion));
  t.fused = fusion.view;
  t.fusedPairTable = benchmark_support::pairTableThroughRecord(fusion.view);
  return t;
}

}  // namespace

EnrollmentScores scoreEnrollment(const std::vector<Sample>& samples, int firstEnrolled,
                                 const FusionInputs& inputs) {
  std::map<int, std::vector<const Sample*>> enrolled;
  std::vector<const Sample*> probes;
  for (const Sample& s : samples) {
    if (isEnrolled(s.impression, firstEnrolled)) {
      enrolled[s.finger].push_back(&s);
    } else if (s.impression >= 1 && s.impression <= kImpressionsPerFinger) {
      probes.push_back(&s);
    }
  }
  EnrollmentScores scores;
  std::map<int, Templates> templates;
  for (const auto& [finger, views] : enrolled) {
    if (views.size() != static_cast<std::size_t>(kEnrolledImpressions)) continue;
    templates[finger] = makeTemplates(finger, views, firstEnrolled, inputs, scores);
    scores.fused.push_back({finger, firstEnrolled, templates[finger].fused});
  }
  scores.fingers = templates.size();
  for (const Sample* probe : probes) {
    for (const auto& [finger, t] : templates) {
      if (t.first == nullptr) continue;
      double bestOfThree = 0.0;
      double pairTableBestOfThree = 0.0;
      for (const Sample* view : t.separate) {
        bestOfThree = std::max(bestOfThree, qelo::matchScore(view->view, probe->view));
        pairTableBestOfThree = std::max(pairTableBestOfThree,
                                        pairTableValue(view->pairTable, probe->pairTable));
      }
      const double values[3] = {qelo::matchScore(t.first->view, probe->view), bestOfThree,
                                qelo::matchScore(t.fused, probe->view)};
      const double pairTableValues[3] = {pairTableValue(t.first->pairTable, probe->pairTable),
                                         pairTableBestOfThree,
                                         pairTableValue(t.fusedPairTable, probe->pairTable)};
      const bool genuine = finger == probe->finger;
      for (int k = 0; k < 3; ++k) {
        (genuine ? scores.genuine : scores.impostor)[k].push_back(values[k]);
        (genuine ? scores.pairTableGenuine : scores.pairTableImpostor)[k].push_back(
            pairTableValues[k]);
      }
      scores.comparisons.push_back({finger,
                                    probe->finger,
                                    probe->impression,
                                    firstEnrolled,
                                    {values[0], values[1], values[2]},
                                    {pairTableValues[0], pairTableValues[1], pairTableValues[2]},
                                    t.complete});
    }
  }
  return scores;
}

}  // namespace benchmark_support
