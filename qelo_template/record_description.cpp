// SPDX-License-Identifier: MIT
#include "record_description.h"

#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

namespace qelo_template {
namespace {

// Describes a decoded minutiae record either as text for people or as JSON for programs. Both
// writers walk the record's views and their minutiae in stored order and share the helpers for
// type names and angles, so the two forms agree. Angles are first turned back into the record's
// code of 256 steps a turn, then into degrees: code 64 gives 64 * 360 / 256 = 90. Both writers
// take the image size from the first view, so a record must hold at least one.
double angleDegrees(const qelo::Minutia& minutia) {
  return qelo::encodeAngle(minutia.angle) * (360.0 / 256.0);
}

void writeMinutiaTable(std::ostream& out, const std::vector<qelo::Minutia>& minutiae) {
  // A view without minutiae gets no table header either.
  if (minutiae.empty()) return;
  out << "    #  type            x      y   angle  quality\n";
  char line[80];
  for (std::size_t i = 0; i < minutiae.size(); ++i) {
    const qelo::Minutia& minutia = minutiae[i];
    // The column widths have to stay in step with the header above; 11 fits "bifurcation", the
    // longest type name. Rows are numbered from 1.
    std::snprintf(line, sizeof line, "  %3zu  %-11s  %5d  %5d  %6.1f  %7u\n", i + 1,
                  minutiaTypeName(minutia.type), minutia.x, minutia.y, angleDegrees(minutia),
                  unsigned{minutia.quality});
    out << line;
  }
}

}  // namespace

const char* fingerPositionName(unsigned position) {
  // The index is the position code, so the order of the names matters. Codes 0 to 10 have a name
  // and 11 upwards get the fallback below.
  static const char* const kNames[] = {"unknown",     "right thumb",  "right index", "right middle",
                                       "right ring",  "right little", "left thumb",  "left index",
                                       "left middle", "left ring",    "left little"};
  return position < std::size(kNames) ? kNames[position] : "not a finger position";
}

const char* impressionTypeName(unsigned type) {
  // The codes are not contiguous: 4 to 7 fall through to the default along with everything above
  // 8.
  switch (type) {
    case 0:
      return "live-scan plain";
    case 1:
      return "live-scan rolled";
    case 2:
      return "non-live-scan plain";
    case 3:
      return "non-live-scan rolled";
    case 8:
      return "swipe";
    default:
      return "unknown impression type";
  }
}

// Both output forms use these words, so changing one also changes the JSON values.
const char* minutiaTypeName(qelo::MinutiaType type) {
  switch (type) {
    case qelo::MinutiaType::Ending:
      return "ending";
    case qelo::MinutiaType::Bifurcation:
      return "bifurcation";
    default:
      return "other";
  }
}

void writeRecordText(std::ostream& out, const qelo::IsoRecord& record) {
  // Calling front() on an empty list is undefined, so the caller has to make sure there is a view.
  const qelo::FingerView& first = record.views.front().view;
  out << "finger minutiae record, ISO/IEC 19794-2:2005, " << record.length << " bytes\n"
      << "capture equipment: certification flag " << unsigned{record.certificationFlag}
      << ", device type " << record.deviceType << "\n"
      << "image: " << first.width << " x " << first.height << " pixels, " << record.xResolution
      << " x " << record.yResolution << " pixels per cm\n"
      << "finger views: " << record.views.size() << "\n";
  for (std::size_t i = 0; i < record.views.size(); ++i) {
    const qelo::IsoRecordView& view = record.views[i];
    // The leading number counts views by their place in the record, while "view number" is the
    // value stored in the view. The unsigned{...} conversions make byte-sized fields print as
    // numbers, not as characters.
    out << "view " << i + 1 << ": finger position " << unsigned{view.view.fingerPosition} << " ("
        << fingerPositionName(view.view.fingerPosition) << "), view number "
        << unsigned{view.viewNumber} << ", impression type " << unsigned{view.view.impressionType}
        << " (" << impressionTypeName(view.view.impressionType) << "), quality "
        << unsigned{view.view.quality} << ", " << view.view.minutiae.size() << " minutiae"
        << ", extended data " << view.extendedDataLength << " bytes\n";
    writeMinutiaTable(out, view.view.minutiae);
  }
}

void writeRecordJson(std::ostream& out, const qelo::IsoRecord& record) {
  using Json = nlohmann::ordered_json;
  const qelo::FingerView& first = record.views.front().view;
  // The ordered JSON type keeps keys in the order they are added, so the output follows this list
  // and "views" comes last.
  Json json = {
      {"format", "ISO/IEC 19794-2:2005"},
      {"length", record.length},
      {"certification_flag", record.certificationFlag},
      {"device_type", record.deviceType},
      {"width", first.width},
      {"height", first.height},
      {"x_resolution", record.xResolution},
      {"y_resolution", record.yResolution},
  };
  Json views = Json::array();
  for (const qelo::IsoRecordView& view : record.views) {
    Json minutiae = Json::array();
    for (const qelo::Minutia& minutia : view.view.minutiae) {
      // A list of pairs that each start with a string becomes a JSON object. The angle appears
      // twice, as the record's code and in degrees.
      minutiae.push_back({{"type", minutiaTypeName(minutia.type)},
                          {"x", minutia.x},
                          {"y", minutia.y},
                          {"angle", qelo::encodeAngle(minutia.angle)},
                          {"angle_degrees", angleDegrees(minutia)},
                          {"quality", minutia.quality}});
    }
    // Moving the finished array into its view avoids copying every minutia; the next round starts
    // with a new one.
    views.push_back({{"finger_position", view.view.fingerPosition},
                     {"view_number", view.viewNumber},
                     {"impression_type", view.view.impressionType},
                     {"quality", view.view.quality},
                     {"extended_data_length", view.extendedDataLength},
                     {"minutiae", std::move(minutiae)}});
  }
  json["views"] = std::move(views);
  // The whole document is built in memory before this single write; 2 is the indent.
  out << json.dump(2) << '\n';
}

}  // namespace qelo_template
