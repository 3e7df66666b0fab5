// SPDX-License-Identifier: MIT
#pragma once
/// A second minutiae matcher, of the pair-table kind, for measuring extraction apart from
/// the library's own matcher. Each view becomes a table of its minutia pairs described
/// only by their length and the two directions relative to the line joining them; two
/// tables agree where many compatible entries link into clusters sharing one rotation and
/// one minutia correspondence. The score counts the linked entries and is not divided by
/// the minutiae counts, so false minutiae can only add chance agreement to impostors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "minutia.h"

namespace benchmark_support {

/// An angle in 65536ths of a turn, counter-clockwise as displayed: differences wrap round
/// by themselves.
using TurnAngle = std::uint16_t;

/// One pair of minutiae of a view. `firstAngle` and `secondAngle` are the minutiae's
/// directions measured from the direction of the line from `first` to `second`, so they do
/// not change when the view turns or shifts.
struct PairTableEntry {
  float distance = 0.0F;  ///< pixels
  TurnAngle firstAngle = 0;
  TurnAngle secondAngle = 0;
  TurnAngle lineAngle = 0;  ///< direction of the line from `first` to `second`
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};

/// A minutia position in pixels, x right and y up.
struct TablePoint {
  float x = 0.0F;
  float y = 0.0F;
};

/// The pair table of one view: the minutiae it keeps (the 150 of highest quality, ties in
/// record order) and every pair of them up to 125 pixels apart, shortest first.
struct PairTable {
  std::vector<TablePoint> minutiae;
  std::vector<PairTableEntry> entries;
};

/// Builds the pair table of `view` from its minutiae as given.
PairTable buildPairTable(const qelo::FingerView& view);

/// Builds the pair table of the first view of a finger minutiae record, as a reader of the
/// record sees it; nothing when the bytes are not a well-formed record.
std::optional<PairTable> pairTableFromRecord(const std::vector<std::uint8_t>& record);

/// Writes `view` as a record and builds the pair table from the record, so that positions
/// and directions are rounded as in the template bytes.
PairTable pairTableThroughRecord(const qelo::FingerView& view);

/// Returns how many pair-table entries of `probe` link with entries of `gallery` under the
/// best combination of consistent clusters: 0 for views without pairs, larger the more of
/// the two views agree. Symmetric up to the order clusters are grown in.
std::size_t pairTableScore(const PairTable& probe, const PairTable& gallery);

}  // namespace benchmark_support
