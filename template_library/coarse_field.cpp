// SPDX-License-Identifier: MIT
#include "coarse_field.h"

#include <algorithm>

#include "angles.h"
#include "elementary_functions.h"
#include "orientation_field.h"
#include "rounding.h"

namespace qelo {
namespace {

constexpr int kSubBlocks = kCoarseBlockSize / kBlockSize;
constexpr double kDirectionSteps = 256.0;
constexpr double kCoherenceSteps = 255.0;
// cos 40 degrees: directions more than 20 degrees apart.
constexpr double kDiscordantCosine = 0.76604444311897804;

double directionOf(const CoarseBlock& block) {
  return static_cast<double>(block.direction) * (kPi / kDirectionSteps);
}

double coherenceOf(const CoarseBlock& block) {
  return static_cast<double>(block.coherence) / kCoherenceSteps;
}

CoarseBlock summariseBlock(const OrientationField& field, const Grid<uint8_t>& foreground,
                           int column, int row) {
  double cosine = 0.0;
  double sine = 0.0;
  double weight = 0.0;
  int inside = 0;
  for (int r = row * kSubBlocks; r < (row + 1) * kSubBlocks; ++r) {
    for (int c = column * kSubBlocks; c < (column + 1) * kSubBlocks; ++c) {
      if (!foreground.contains(c, r) || !foreground.at(c, r)) continue;
      const double coherence = field.coherence.at(c, r);
      cosine += coherence * field.cos2.at(c, r);
      sine += coherence * field.sin2.at(c, r);
      weight += coherence;
      ++inside;
    }
  }
  CoarseBlock block;
  if (2 * inside < kSubBlocks * kSubBlocks) return block;
  block.foreground = 1;
  if (weight <= 0.0) return block;
  double direction = arcTangent2(sine, cosine) / 2.0;
  if (direction < 0.0) direction += kPi;
  block.direction = static_cast<uint8_t>(roundToInt(direction / kPi * kDirectionSteps) %
                                         static_cast<int>(kDirectionSteps));
  // The mean coherence, lowered where the blocks disagree among themselves.
  const double coherence = hypotenuse(cosine, sine) / static_cast<double>(inside);
  block.coherence =
      static_cast<uint8_t>(roundToInt(std::clamp(coherence, 0.0, 1.0) * kCoherenceSteps));
  return block;
}

}  // namespace

bool CoarseField::empty() const {
  return std::none_of(blocks.begin(), blocks.end(),
                      [](const CoarseBlock& block) { return block.foreground != 0; });
}

CoarseField summariseField(const OrientationField& field, const Grid<uint8_t>& foreground) {
  CoarseField coarse;
  coarse.columns = (foreground.columns + kSubBlocks - 1) / kSubBlocks;
  coarse.rows = (foreground.rows + kSubBlocks - 1) / kSubBlocks;
  coarse.blocks.reserve(static_cast<std::size_t>(coarse.columns) *
                        static_cast<std::size_t>(coarse.rows));
  for (int row = 0; row < coarse.rows; ++row) {
    for (int column = 0; column < coarse.columns; ++column) {
      coarse.blocks.push_back(summariseBlock(field, foreground, column, row));
    }
  }
  return coarse;
}

std::vector<PlanePoint> fingerOutline(const CoarseField& field) {
  std::vector<PlanePoint> corners;
  for (int row = 0; row < field.rows; ++row) {
    for (int column = 0; column < field.columns; ++column) {
      if (!field.at(column, row).foreground) continue;
      const double left = column * kCoarseBlockSize;
      const double top = row * kCoarseBlockSize;
      for (const double x : {left, left + kCoarseBlockSize}) {
        for (const double y : {top, top + kCoarseBlockSize}) corners.push_back({x, y});
      }
    }
  }
  return convexHull(std::move(corners));
}

FieldAgreement compareFields(const CoarseField& first, const CoarseField& second,
                             const RigidTransform& secondOntoFirst) {
  const RigidTransform firstOntoSecond = secondOntoFirst.inverse();
  // A direction of the second field turns by minus the rotation in the image frame.
  const double turn = -secondOntoFirst.rotation;
  double agreementSum = 0.0;
  double weightSum = 0.0;
  double discordantSum = 0.0;
  FieldAgreement result;
  for (int row = 0; row < first.rows; ++row) {
    for (int column = 0; column < first.columns; ++column) {
      const CoarseBlock& a = first.at(column, row);
      if (!a.foreground) continue;
      const PlanePoint centre{(column + 0.5) * kCoarseBlockSize, (row + 0.5) * kCoarseBlockSize};
      const PlanePoint there = firstOntoSecond.apply(centre);
      if (there.x < 0.0 || there.y < 0.0) continue;
      const int otherColumn = static_cast<int>(there.x / kCoarseBlockSize);
      const int otherRow = static_cast<int>(there.y / kCoarseBlockSize);
      if (otherColumn >= second.columns || otherRow >= second.rows) continue;
      const CoarseBlock& b = second.at(otherColumn, otherRow);
      if (!b.foreground) continue;
      ++result.overlap;
      const double weight = coherenceOf(a) * coherenceOf(b);
      const double gap = directionOf(a) - (directionOf(b) + turn);
      const double cosine = sineCosine(2.0 * gap).cosine;
      agreementSum += weight * cosine;
      weightSum += weight;
      if (cosine < kDiscordantCosine) discordantSum += weight;
    }
  }
  if (weightSum > 0.0) {
    result.agreement = agreementSum / weightSum;
    result.discordance = discordantSum / weightSum;
  }
  return result;
}

}  // namespace qelo
