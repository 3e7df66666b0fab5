// SPDX-License-Identifier: MIT
#include "fusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "angles.h"
#include "enrollment.h"
#include "extractor.h"
#include "impression_alignment.h"
#include "minutia_pairing.h"
#include "synthetic_prints/finger.h"
#include "synthetic_prints/impression.h"
#include "test_dice.h"

namespace qelo {
namespace {

using test::Dice;

struct TrueMinutia {
  PlanePoint point;
  double angle;
};

// A finger's minutiae over a 400 x 500 area, no two closer than 16 pixels.
std::vector<TrueMinutia> masterMinutiae(uint32_t seed, std::size_t count) {
  Dice dice(seed);
  std::vector<TrueMinutia> master;
  while (master.size() < count) {
    const PlanePoint p{dice.uniform(10, 390), dice.uniform(10, 490)};
    bool crowded = false;
    for (const TrueMinutia& m : master) {
      crowded = crowded || std::hypot(m.point.x - p.x, m.point.y - p.y) < 16.0;
    }
    if (!crowded) master.push_back({p, dice.uniform(0, 2 * kPi)});
  }
  return master;
}

// What a sensor of 260 x 340 pixels sees of the part of the finger that `window`
// (a rectangle of the master frame) shows, after `motion`; jittered, some
// minutiae missed, `spurious` added.
struct Window {
  double left, top, right, bottom;
};

Impression impressionOf(const std::vector<TrueMinutia>& master, Window window,
                        const RigidTransform& motion, std::size_t spurious, uint32_t seed) {
  Dice dice(seed);
  Impression impression{{260, 340, 0, 0, 60, {}}, {}, {}};
  for (const TrueMinutia& m : master) {
    if (m.point.x < window.left || m.point.x > window.right || m.point.y < window.top ||
        m.point.y > window.bottom) {
      continue;
    }
    if (dice.uniform(0, 1) < 0.1) continue;  // missed by the extractor
    const PlanePoint p = motion.apply(m.point);
    impression.view.minutiae.push_back(
        {static_cast<int>(std::lround(p.x + dice.uniform(-2, 2))),
         static_cast<int>(std::lround(p.y + dice.uniform(-2, 2))),
         motion.applyToAngle(m.angle + dice.uniform(-4, 4) * kDegree), MinutiaType::Ending, 50});
  }
  // Spurious ones fall where all three fixture windows overlap, well inside each (more
  // than the margin fusion allows the edge of an impression's minutiae).
  for (std::size_t i = 0; i < spurious; ++i) {
    const PlanePoint p = motion.apply({dice.uniform(180, 220), dice.uniform(210, 290)});
    impression.view.minutiae.push_back({static_cast<int>(p.x), static_cast<int>(p.y),
                                        dice.uniform(0, 2 * kPi), MinutiaType::Bifurcation, 30});
  }
  return impression;
}

// Whether `fused` holds a minutia at the master minutia `truth`, placed by `toFused`.
bool holds(const FingerView& fused, const RigidTransform& toFused, const TrueMinutia& truth) {
  const PlanePoint p = toFused.apply(truth.point);
  const double angle = toFused.applyToAngle(truth.angle);
  for (const Minutia& m : fused.minutiae) {
    if (std::hypot(m.x - p.x, m.y - p.y) <= 6.0 && angleDistance(m.angle, angle) <= 15 * kDegree) {
      return true;
    }
  }
  return false;
}

void expectInsideFrame(const FingerView& view) {
  for (const Minutia& m : view.minutiae) {
    EXPECT_GE(m.x, 0);
    EXPECT_GE(m.y, 0);
    EXPECT_LT(m.x, view.width);
    EXPECT_LT(m.y, view.height);
  }
}

const std::vector<TrueMinutia> kMaster = masterMinutiae(17, 70);
// Three overlapping views of the finger: upper left, lower right, middle.
const Window kWindows[] = {{0, 0, 260, 330}, {140, 170, 400, 500}, {70, 90, 330, 420}};
const RigidTransform kMotions[] = {{0.1, -10, 5}, {-0.35, -80, -60}, {0.5, -160, 40}};

// Each with its window as the outline of the finger area it shows: the hull of a
// window's sparse minutiae would lie well inside it.
std::vector<Impression> threeImpressions() {
  std::vector<Impression> impressions;
  for (std::size_t i = 0; i < 3; ++i) {
    impressions.push_back(
        impressionOf(kMaster, kWindows[i], kMotions[i], 3, 40 + static_cast<uint32_t>(i)));
    const Window& w = kWindows[i];
    for (const PlanePoint corner : {PlanePoint{w.left, w.top}, PlanePoint{w.right, w.top},
                                    PlanePoint{w.right, w.bottom}, PlanePoint{w.left, w.bottom}}) {
      impressions.back().outline.push_back(kMotions[i].apply(corner));
    }
  }
  impressions[2].view.quality = 80;  // the anchor
  return impressions;
}

TEST(FuseImpressions, RecoversHowTheImpressionsLieOnEachOther) {
  const FusionResult result = fuseImpressions(threeImpressions(), 3);
  EXPECT_EQ(result.anchor, 2u);
  ASSERT_EQ(result.contributed, (std::vector<bool>{true, true, true}));
  // Each impression's placement after its motion carries the finger into the fused frame,
  // and it must carry it to the same place for all three.
  const RigidTransform reference = result.placements[2].after(kMotions[2]);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "impression " << i);
    const RigidTransform placed = result.placements[i].after(kMotions[i]);
    EXPECT_LE(angleDistance(placed.rotation, reference.rotation), 2.0 * kDegree);
    for (const TrueMinutia& m : kMaster) {
      const PlanePoint a = placed.apply(m.point);
      const PlanePoint b = reference.apply(m.point);
      EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 3.0);
    }
  }
}

TEST(FuseImpressions, KeepsTrueMinutiaeAndDropsOnesNoOverlappingImpressionConfirms) {
  const std::vector<Impression> impressions = threeImpressions();
  const FusionResult result = fuseImpressions(impressions, 3);
  const RigidTransform toFused = result.placements[2].after(kMotions[2]);
  std::size_t found = 0;
  std::size_t visible = 0;
  for (const TrueMinutia& m : kMaster) {
    const bool seen = std::any_of(std::begin(kWindows), std::end(kWindows), [&](const Window& w) {
      return m.point.x >= w.left && m.point.x <= w.right && m.point.y >= w.top &&
             m.point.y <= w.bottom;
    });
    if (!seen) continue;
    ++visible;
    if (holds(result.view, toFused, m)) ++found;
  }
  EXPECT_GE(found, visible * 85 / 100);
  // Spurious minutiae (bifurcations in the fixture) lie where all three impressions look
  // and no two impressions have the same: all of them go, the anchor's too, since the
  // other two looked there and missed them.
  const auto atAnchors = [&](const Minutia& m) {
    const RigidTransform& toView = result.placements[2];
    return std::any_of(
        impressions[2].view.minutiae.begin(), impressions[2].view.minutiae.end(),
        [&](const Minutia& a) {
          const PlanePoint p = toView.apply({static_cast<double>(a.x), static_cast<double>(a.y)});
          return a.type == MinutiaType::Bifurcation && std::hypot(m.x - p.x, m.y - p.y) <= 1.0;
        });
  };
  std::size_t anchors = 0;
  std::size_t others = 0;
  for (const Minutia& m : result.view.minutiae) {
    if (m.type != MinutiaType::Bifurcation) continue;
    ++(atAnchors(m) ? anchors : others);
  }
  EXPECT_EQ(anchors, 0u);
  EXPECT_EQ(others, 0u);
  EXPECT_LE(result.view.minutiae.size(), visible);
  EXPECT_EQ(result.view.fingerPosition, 3);
}

// Two impressions of a finger in one frame: the first shows all of a 400 x 400 area, the
// second its upper half. Both hold the same jittered grid of minutiae where they overlap,
// leaving room around (200, 100) in the overlap and around (200, 320) in the lower half.
// An impression of `width` x `height` pixels whose outline is its frame.
Impression framedImpression(int width, int height, uint8_t quality) {
  Impression impression;
  impression.view.width = width;
  impression.view.height = height;
  impression.view.quality = quality;
  const double right = width;
  const double bottom = height;
  impression.outline = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
  return impression;
}

struct TwoImpressions {
  Impression whole = framedImpression(400, 400, 70);
  Impression upper = framedImpression(400, 200, 60);
  std::size_t gridMinutiae = 0;

  TwoImpressions() {
    Dice dice(23);
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 6; ++column) {
        const Minutia m{20 + 65 * column + static_cast<int>(dice.uniform(0, 20)),
                        15 + 65 * row + static_cast<int>(dice.uniform(0, 20)),
                        dice.uniform(0, 2 * kPi), MinutiaType::Ending, 50};
        if (std::hypot(m.x - 200, m.y - 100) < 70 || std::hypot(m.x - 200, m.y - 320) < 70) {
          continue;
        }
        ++gridMinutiae;
        whole.view.minutiae.push_back(m);
        if (m.y < 185) upper.view.minutiae.push_back(m);
      }
    }
  }
};

// Whether `view` holds a minutia within 2 pixels of (x, y).
bool holdsAt(const FingerView& view, const RigidTransform& placement, int x, int y) {
  const PlanePoint p = placement.apply({static_cast<double>(x), static_cast<double>(y)});
  return std::any_of(view.minutiae.begin(), view.minutiae.end(),
                     [&](const Minutia& m) { return std::hypot(m.x - p.x, m.y - p.y) <= 2.0; });
}

TEST(FuseImpressions, KeepsOnlyTheAnchorsUnconfirmedMinutiaeWhereImpressionsOverlap) {
  TwoImpressions fixture;
  // Seen by one impression each, 15 to 20 pixels apart: the whole impression, the
  // anchor, has two minutiae there, the upper one has one, so the fused view keeps the
  // anchor's two, though the upper impression's is better than the anchor's second: the
  // others lie on the anchor only as well as alignment and stretch allow. The other
  // impression's miss does not drop the anchor's.
  fixture.whole.view.minutiae.push_back({190, 95, 0.5, MinutiaType::Bifurcation, 90});
  fixture.whole.view.minutiae.push_back({205, 110, 4.0, MinutiaType::Bifurcation, 20});
  fixture.upper.view.minutiae.push_back({210, 90, 2.2, MinutiaType::Bifurcation, 60});
  // Where only the whole impression looks, all of its minutiae stay, however close.
  fixture.whole.view.minutiae.push_back({190, 310, 1.0, MinutiaType::Bifurcation, 20});
  fixture.whole.view.minutiae.push_back({205, 320, 3.0, MinutiaType::Bifurcation, 20});
  fixture.whole.view.minutiae.push_back({195, 330, 5.0, MinutiaType::Bifurcation, 20});
  const FusionResult result = fuseImpressions({fixture.whole, fixture.upper}, 1);
  ASSERT_EQ(result.contributed, (std::vector<bool>{true, true}));
  const RigidTransform& placement = result.placements[0];
  ASSERT_EQ(result.anchor, 0u);
  EXPECT_TRUE(holdsAt(result.view, placement, 190, 95));
  EXPECT_TRUE(holdsAt(result.view, placement, 205, 110));
  EXPECT_FALSE(holdsAt(result.view, result.placements[1], 210, 90));
  EXPECT_TRUE(holdsAt(result.view, placement, 190, 310));
  EXPECT_TRUE(holdsAt(result.view, placement, 205, 320));
  EXPECT_TRUE(holdsAt(result.view, placement, 195, 330));
  EXPECT_EQ(result.view.minutiae.size(), fixture.gridMinutiae + 5);
}

// Two impressions of the whole master area, the second with the skin pushed aside in a
// smooth bump: up to `push` pixels around (200, 250), fading over some 90 pixels. Every
// minutia has quality 50, so those the fusion merged carry a raised quality.
std::vector<Impression> bumpedImpressions(double push) {
  std::vector<Impression> impressions;
  for (uint32_t i = 0; i < 2; ++i) {
    Dice dice(60 + i);
    Impression impression = framedImpression(400, 500, i == 0 ? 80 : 60);
    for (const TrueMinutia& m : kMaster) {
      const double ex = m.point.x - 200.0;
      const double ey = m.point.y - 250.0;
      const double shift =
          i == 0 ? 0.0 : push * std::exp(-(ex * ex + ey * ey) / (2.0 * 90.0 * 90.0));
      impression.view.minutiae.push_back(
          {static_cast<int>(std::lround(m.point.x + shift + dice.uniform(-1, 1))),
           static_cast<int>(std::lround(m.point.y + dice.uniform(-1, 1))),
           m.angle + dice.uniform(-3, 3) * kDegree, MinutiaType::Ending, 50});
    }
    impressions.push_back(impression);
  }
  return impressions;
}

TEST(FuseImpressions, MergesMinutiaeAcrossASmoothStretchOfTheSkin) {
  // The rigid placement leaves the bump's middle too far off for its minutiae to be
  // taken as the anchor's; following the stretch of their neighbours brings them close
  // enough to be found and followed in turn.
  for (const double push : {0.0, 20.0, 36.0}) {
    SCOPED_TRACE(testing::Message() << "pushed " << push << " pixels");
    const std::vector<Impression> impressions = bumpedImpressions(push);
    const FusionResult result = fuseImpressions(impressions, 1);
    ASSERT_EQ(result.contributed, (std::vector<bool>{true, true}));
    ASSERT_EQ(result.anchor, 0u);
    const auto merged = std::count_if(result.view.minutiae.begin(), result.view.minutiae.end(),
                                      [](const Minutia& m) { return m.quality > 50; });
    EXPECT_GE(static_cast<std::size_t>(merged) + 2, kMaster.size());
    // Merged or not, each of the anchor's minutiae stays where the anchor has it.
    const RigidTransform& placement = result.placements[0];
    std::size_t kept = 0;
    for (const Minutia& a : impressions[0].view.minutiae) {
      const PlanePoint p = placement.apply({static_cast<double>(a.x), static_cast<double>(a.y)});
      kept +=
          std::any_of(result.view.minutiae.begin(), result.view.minutiae.end(),
                      [&](const Minutia& m) { return std::hypot(m.x - p.x, m.y - p.y) <= 4.0; });
    }
    EXPECT_GE(kept, kMaster.size() * 95 / 100);
  }
}

TEST(PairAfterStretch, FindsThePairsAStretchOfTheSkinPushedApartButNoStrangersOnes) {
  const std::vector<Impression> bumped = bumpedImpressions(36.0);
  const FingerView& first = bumped[0].view;
  const FingerView& second = bumped[1].view;
  const std::size_t rigid =
      pairMinutiae(second.minutiae, first.minutiae, 10.0, 20 * kDegree).paired;
  const StretchedPairing stretched = pairAfterStretch(first, second, RigidTransform{});
  EXPECT_LT(rigid, kMaster.size() * 85 / 100);
  EXPECT_GE(stretched.pairs, kMaster.size() * 95 / 100);
  EXPECT_GT(stretched.score, 0.85);

  Impression stranger = framedImpression(400, 500, 60);
  for (const TrueMinutia& m : masterMinutiae(99, 70)) {
    stranger.view.minutiae.push_back({static_cast<int>(std::lround(m.point.x)),
                                      static_cast<int>(std::lround(m.point.y)), m.angle,
                                      MinutiaType::Ending, 50});
  }
  EXPECT_LT(pairAfterStretch(first, stranger.view, RigidTransform{}).score, 0.1);
  EXPECT_EQ(pairAfterStretch(first, FingerView{}, RigidTransform{}).pairs, 0u);
}

TEST(FuseImpressions, GrowsTheFrameToHoldEveryMinutia) {
  const FusionResult result = fuseImpressions(threeImpressions(), 0);
  EXPECT_GT(result.view.width, 260);
  EXPECT_GT(result.view.height, 340);
  expectInsideFrame(result.view);
}

TEST(FuseImpressions, CopesWithImpressionsThatCannotBeFused) {
  const Impression finger = impressionOf(kMaster, kWindows[0], kMotions[0], 0, 1);
  const Impression sameFinger = impressionOf(kMaster, kWindows[2], kMotions[2], 0, 3);
  Impression otherFinger = impressionOf(masterMinutiae(99, 70), kWindows[0], kMotions[0], 0, 2);
  otherFinger.view.quality = 40;
  Impression bestOtherFinger = otherFinger;
  bestOtherFinger.view.quality = 99;
  constexpr std::size_t kAny = 999;
  std::vector<bool> twentyTaken(20, false);
  std::fill(twentyTaken.begin(), twentyTaken.begin() + 16, true);
  const Impression empty{{260, 340, 0, 0, 90, {}}, {}, {}};
  // Ten minutiae in common among more than thirty on each side: different fingers of
  // that many minutiae pair ten by chance often enough.
  Impression fewInCommon = otherFinger;
  fewInCommon.view.minutiae.resize(std::min<std::size_t>(26, fewInCommon.view.minutiae.size()));
  fewInCommon.view.minutiae.insert(fewInCommon.view.minutiae.end(), finger.view.minutiae.begin(),
                                   finger.view.minutiae.begin() + 10);
  struct Case {
    const char* name;
    std::vector<Impression> impressions;
    std::vector<bool> contributed;
    std::size_t minutiae;
  };
  const Case kCases[] = {
      {"none", {}, {}, 0},
      {"one", {finger}, {true}, finger.view.minutiae.size()},
      {"one empty", {empty}, {true}, 0},
      {"all empty", {empty, empty, empty}, {true, false, false}, 0},
      // The empty one has the best quality, yet cannot anchor.
      {"empty best", {empty, finger}, {false, true}, finger.view.minutiae.size()},
      {"other finger", {finger, otherFinger}, {true, false}, finger.view.minutiae.size()},
      {"few in common", {finger, fewInCommon}, {true, false}, finger.view.minutiae.size()},
      // The two that align outvote the one of best quality.
      {"best one alone", {bestOtherFinger, finger, sameFinger}, {false, true, true}, kAny},
      // Beyond sixteen, the first sixteen of equal quality take part.
      {"twenty", std::vector<Impression>(20, finger), twentyTaken, finger.view.minutiae.size()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FusionResult result = fuseImpressions(c.impressions, 7);
    EXPECT_EQ(result.contributed, c.contributed);
    if (c.minutiae != kAny) {
      EXPECT_EQ(result.view.minutiae.size(), c.minutiae);
    }
    EXPECT_EQ(result.view.fingerPosition, 7);
    expectInsideFrame(result.view);
  }
}

TEST(FuseImpressions, AnchorsOnTheImpressionTheOthersResembleMostWhereNoneAlign) {
  // Ten minutiae in common between two impressions of more than thirty, too few to align
  // them, and a third impression of another finger, of the best quality: the anchor is
  // one of the two that resemble each other, not the stranger.
  const Impression finger = impressionOf(kMaster, kWindows[0], kMotions[0], 0, 1);
  Impression fewInCommon = impressionOf(masterMinutiae(99, 70), kWindows[0], kMotions[0], 0, 2);
  fewInCommon.view.minutiae.resize(std::min<std::size_t>(26, fewInCommon.view.minutiae.size()));
  fewInCommon.view.minutiae.insert(fewInCommon.view.minutiae.end(), finger.view.minutiae.begin(),
                                   finger.view.minutiae.begin() + 10);
  Impression stranger = impressionOf(masterMinutiae(55, 70), kWindows[0], kMotions[0], 0, 5);
  stranger.view.quality = 99;
  const FusionResult result = fuseImpressions({stranger, finger, fewInCommon}, 2);
  ASSERT_EQ(std::count(result.contributed.begin(), result.contributed.end(), true), 1);
  EXPECT_NE(result.anchor, 0u);
  EXPECT_TRUE(result.contributed[result.anchor]);
}

TEST(FuseImpressions, AlignsImpressionsThatOverlapInANarrowStrip) {
  // A sparse finger seen from above and from below: the strip both show holds only a
  // few minutiae, but they agree closely and make up much of what either view has there.
  const std::vector<TrueMinutia> sparse = masterMinutiae(5, 40);
  const Impression upper = impressionOf(sparse, {0, 0, 260, 330}, kMotions[0], 0, 7);
  const Impression lower = impressionOf(sparse, {0, 236, 260, 500}, kMotions[1], 0, 8);
  const MatchResult match = matchViews(upper.view, lower.view);
  ASSERT_LT(match.pairs.size(), 8u);
  EXPECT_TRUE(alignsForFusion(match));
  const FusionResult result = fuseImpressions({upper, lower}, 2);
  ASSERT_EQ(result.contributed, (std::vector<bool>{true, true}));
  const RigidTransform upperPlaced = result.placements[0].after(kMotions[0]);
  const RigidTransform lowerPlaced = result.placements[1].after(kMotions[1]);
  for (const TrueMinutia& m : sparse) {
    const PlanePoint a = upperPlaced.apply(m.point);
    const PlanePoint b = lowerPlaced.apply(m.point);
    EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 6.0);
  }
}

// The coarse field of an impression of a finger whose ridges circle `core` (a point of
// the master frame, far off the print so that they only curve gently), turned by `twist`
// right of x = 180: finger area where `window` shows it, carried into the impression's
// frame by `motion`.
CoarseField fieldOf(Window window, const RigidTransform& motion, PlanePoint core,
                    double twist = 0.0) {
  const RigidTransform back = motion.inverse();
  CoarseField field;
  field.columns = 24;
  field.rows = 26;
  for (int row = 0; row < field.rows; ++row) {
    for (int column = 0; column < field.columns; ++column) {
      const PlanePoint p = back.apply({(column + 0.5) * 16.0, (row + 0.5) * 16.0});
      CoarseBlock block;
      if (p.x >= window.left && p.x <= window.right && p.y >= window.top && p.y <= window.bottom) {
        // A direction turns against the motion's rotation in the pixel frame, y down.
        double direction = std::atan2(p.y - core.y, p.x - core.x) + kPi / 2.0 - motion.rotation +
                           (p.x > 180.0 ? twist : 0.0);
        direction = std::fmod(std::fmod(direction, kPi) + kPi, kPi);
        block = {static_cast<uint8_t>(std::lround(direction / kPi * 256.0) % 256), 200, 1};
      }
      field.blocks.push_back(block);
    }
  }
  return field;
}

// A finger seen from above and, shifted and turned, from below: the strip both show
// is 140 pixels high but holds few minutiae, so they align only weakly.
const Window kUpperWindow{0, 0, 260, 330};
const Window kLowerWindow{0, 190, 260, 500};
const RigidTransform kUpperMotion{0.05, 20, 30};
const RigidTransform kLowerMotion{-0.2, 110, -180};
const PlanePoint kCore{130, 900};
const std::vector<TrueMinutia> kSparseMaster = masterMinutiae(3, 50);

Impression upperImpression() {
  Impression upper = impressionOf(kSparseMaster, kUpperWindow, kUpperMotion, 0, 10);
  upper.view.quality = 80;
  upper.field = fieldOf(kUpperWindow, kUpperMotion, kCore);
  return upper;
}

Impression lowerImpression(double twist) {
  Impression lower = impressionOf(kSparseMaster, kLowerWindow, kLowerMotion, 0, 11);
  lower.field = fieldOf(kLowerWindow, kLowerMotion, kCore, twist);
  return lower;
}

TEST(FuseImpressions, JoinsAWeakAlignmentThatTheRidgeFieldsConfirmBeyondTheSureOnes) {
  const Impression upper = upperImpression();
  const Impression lower = lowerImpression(0.0);
  const MatchResult match = matchViews(upper.view, lower.view);
  ASSERT_FALSE(alignsForFusion(match)) << match.pairs.size() << " pairs, score " << match.score;
  ASSERT_TRUE(alignsForFusion(match, upper.field, lower.field));

  const FusionResult alone = fuseImpressions({upper}, 1);
  const FusionResult result = fuseImpressions({upper, lower}, 1);
  ASSERT_EQ(result.contributed, (std::vector<bool>{true, true}));
  const RigidTransform upperPlaced = result.placements[0].after(kUpperMotion);
  const RigidTransform lowerPlaced = result.placements[1].after(kLowerMotion);
  for (const TrueMinutia& m : kSparseMaster) {
    const PlanePoint a = upperPlaced.apply(m.point);
    const PlanePoint b = lowerPlaced.apply(m.point);
    EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 6.0);
  }
  // Where the upper impression shows the finger the view is what it alone gives; below
  // it the lower one adds what it found.
  const auto countAbove = [](const FusionResult& fusion) {
    const RigidTransform toMaster = fusion.placements[0].after(kUpperMotion).inverse();
    return std::count_if(
        fusion.view.minutiae.begin(), fusion.view.minutiae.end(), [&](const Minutia& m) {
          return toMaster.apply({static_cast<double>(m.x), static_cast<double>(m.y)}).y < 300.0;
        });
  };
  EXPECT_EQ(countAbove(result), countAbove(alone));
  std::size_t below = 0;
  for (const TrueMinutia& m : kSparseMaster) {
    if (m.point.y < 380.0 || !holds(lower.view, kLowerMotion, m)) continue;
    ++below;
    EXPECT_TRUE(holds(result.view, upperPlaced, m)) << m.point.x << ", " << m.point.y;
  }
  EXPECT_GE(below, 3u);
  expectInsideFrame(result.view);

  // An enrollment hands the fields on to the fusion.
  Enrollment enrollment(1, 2);
  ASSERT_TRUE(enrollment.add(upper.view, upper.field));
  ASSERT_TRUE(enrollment.add(lower.view, lower.field));
  EXPECT_EQ(enrollment.result()->minutiae.size(), result.view.minutiae.size());
}

TEST(FuseImpressions, LeavesOutAWeakAlignmentWhoseRidgeFieldIsAnotherFingers) {
  // The minutiae agree as weakly as above, and the ridges run alike over most of the
  // strip, but turn 30 degrees away over its right third.
  const Impression upper = upperImpression();
  const Impression other = lowerImpression(30.0 * kDegree);
  const MatchResult match = matchViews(upper.view, other.view);
  const FieldAgreement agreement = compareFields(upper.field, other.field, match.transform);
  EXPECT_GT(agreement.agreement, 0.8);
  EXPECT_GE(agreement.overlap, 100);
  EXPECT_FALSE(alignsForFusion(match, upper.field, other.field));
  const FusionResult result = fuseImpressions({upper, other}, 1);
  EXPECT_EQ(result.contributed, (std::vector<bool>{true, false}));
}

TEST(AlignsForFusion, TakesAWeakerScoreOnlyWhereTheRidgeFieldsAgreeOverALargeArea) {
  const CoarseField wide = fieldOf({0, 0, 260, 330}, {}, kCore);          // 16 x 20 blocks
  const CoarseField narrow = fieldOf({0, 0, 260, 100}, {}, kCore);        // 16 x 6
  const CoarseField turned = fieldOf({0, 0, 260, 330}, {}, {-400, 200});  // across the rows
  struct Case {
    const char* name;
    std::size_t pairs;
    double score;
    const CoarseField& second;
    bool aligns;
  };
  const Case kCases[] = {
      {"agreeing", 7, 0.06, wide, true},
      {"sure without the field", 8, 0.08, turned, true},
      {"too few pairs", 6, 0.1, wide, false},
      {"too low a score", 20, 0.055, wide, false},  // as different fingers of one class came
      {"too small a common area", 10, 0.07, narrow, false},
      {"ridges of another finger", 10, 0.07, turned, false},
      {"no field", 10, 0.07, CoarseField{}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MatchResult match;
    match.pairs.resize(c.pairs);
    match.score = c.score;
    EXPECT_EQ(alignsForFusion(match, wide, c.second), c.aligns);
  }
}

TEST(AlignsForFusion, AsksAScoreDifferentFingersDoNotReach) {
  struct Case {
    std::size_t pairs;
    double score;
    bool aligns;
  };
  const Case kCases[] = {
      {8, 0.08, true},   {40, 0.5, true}, {8, 0.06, false},  // as close as different fingers came
      {30, 0.05, false},                   // noisy prints pair many minutiae by chance
      {5, 0.2, true},                      // few pairs, but a score far above chance
      {7, 0.1, false},   {4, 0.6, false},  // too few pairs to trust any score
      {0, 0.0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pairs << " pairs, score " << c.score);
    MatchResult match;
    match.pairs.resize(c.pairs);
    match.score = c.score;
    EXPECT_EQ(alignsForFusion(match), c.aligns);
  }
}

TEST(FuseImpressions, RecoversTheMotionOfSyntheticImpressions) {
  synth::FingerSpec fingerSpec;
  fingerSpec.seed = 7;
  fingerSpec.quality = synth::Quality::Moderate;
  const synth::Finger finger = synth::makeFinger(fingerSpec);
  std::vector<synth::Impression> images;
  std::vector<Impression> impressions;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    images.push_back(synth::renderImpression(finger, seed, synth::ImpressionOptions{}));
    const synth::Impression& image = images.back();
    impressions.push_back(
        {extractMinutiae(image.pixels.data(), image.width, image.height), {}, {}});
  }
  const FusionResult result = fuseImpressions(impressions, 1);
  ASSERT_EQ(result.contributed, (std::vector<bool>{true, true, true}));
  // Every impression, placed, must carry a point of the finger to where the anchor carries
  // it; the impressions' elastic distortion is left over.
  const synth::Transform& anchorMotion = images[result.anchor].transform;
  const double anchorTurn =
      result.placements[result.anchor].applyToAngle(anchorMotion.applyToDirection(0.0));
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "impression " << i << ", anchor " << result.anchor);
    const synth::Transform& motion = images[i].transform;
    EXPECT_LE(
        angleDistance(result.placements[i].applyToAngle(motion.applyToDirection(0.0)), anchorTurn),
        3.0 * kDegree);
    for (const synth::Minutia& m : finger.minutiae) {
      const synth::Point viaImpression = motion.apply({m.x, m.y});
      const synth::Point viaAnchor = anchorMotion.apply({m.x, m.y});
      const PlanePoint a = result.placements[i].apply({viaImpression.x, viaImpression.y});
      const PlanePoint b = result.placements[result.anchor].apply({viaAnchor.x, viaAnchor.y});
      EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 8.0);  // measured up to about 4
    }
  }
}

}  // namespace
}  // namespace qelo
