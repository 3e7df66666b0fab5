// SPDX-License-Identifier: MIT
#pragma once
/// A record's fields and minutiae as readable text and as JSON.

#include <ostream>

#include "iso_record.h"

namespace qelo_template {

/// Writes the record's header fields, each finger view's fields and a table
/// of its minutiae (angles in degrees, counter-clockwise from +x as displayed).
void writeRecordText(std::ostream& out, const qelo::IsoRecord& record);

/// Writes the same as one JSON object, indented, with a final newline.
void writeRecordJson(std::ostream& out, const qelo::IsoRecord& record);

/// Returns the name of a finger position code ("right thumb", ...; "unknown").
const char* fingerPositionName(unsigned position);

/// Returns the name of an impression type code ("live-scan plain", ...).
const char* impressionTypeName(unsigned type);

/// Returns "ending", "bifurcation" or "other".
const char* minutiaTypeName(qelo::MinutiaType type);

}  // namespace qelo_template
