// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "synthetic_prints/minutia.h"

namespace synth {

/// Writes one line per minutia, "x y direction type": x and y in pixels, direction in
/// degrees within [0, 360), type "ending" or "bifurcation".
void writeGroundTruth(std::ostream& out, const std::vector<Minutia>& minutiae);

/// Reads what writeGroundTruth wrote; blank lines and lines starting with '#' are skipped.
/// Throws std::runtime_error naming the line for anything else that is not a minutia.
std::vector<Minutia> readGroundTruth(std::istream& in);

}  // namespace synth
