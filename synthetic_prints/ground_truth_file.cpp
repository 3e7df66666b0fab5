// SPDX-License-Identifier: MIT
#include "synthetic_prints/ground_truth_file.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

#include "synthetic_prints/angles.h"

namespace synth {

void writeGroundTruth(std::ostream& out, const std::vector<Minutia>& minutiae) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed;
  for (const Minutia& minutia : minutiae) {
    double degrees = normalizeDirection(minutia.direction) * 180.0 / kPi;
    // Rounding to the printed precision must not produce 360.00.
    if (degrees >= 359.995) degrees = 0.0;
    text << std::setprecision(2) << minutia.x << ' ' << minutia.y << ' ' << degrees << ' '
         << minutiaTypeName(minutia.type) << '\n';
  }
  out << text.str();
}

std::vector<Minutia> readGroundTruth(std::istream& in) {
  std::vector<Minutia> minutiae;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    Minutia minutia;
    double degrees = 0.0;
    std::string type, extra;
    fields >> minutia.x >> minutia.y >> degrees >> type;
    const bool complete = static_cast<bool>(fields) && !(fields >> extra);
    if (!complete || (type != "ending" && type != "bifurcation") || !std::isfinite(minutia.x) ||
        !std::isfinite(minutia.y) || !(degrees >= 0.0 && degrees < 360.0)) {
      throw std::runtime_error("ground truth line " + std::to_string(lineNumber) +
                               " is not \"x y direction type\": " + line);
    }
    minutia.direction = degrees * kPi / 180.0;
    minutia.type = type == "ending" ? MinutiaType::Ending : MinutiaType::Bifurcation;
    minutiae.push_back(minutia);
  }
  return minutiae;
}

}  // namespace synth
