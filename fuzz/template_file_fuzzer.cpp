// SPDX-License-Identifier: MIT
// File contents through qelo-template's record readers: hex text in the plain,
// cstyle and pretty styles or a binary record, the record reader, and the
// record's descriptions as text and JSON. Bytes read from text must come back
// from their plain hex line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "iso_record.h"
#include "record_description.h"
#include "template_file.h"

namespace {

std::string plainHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  if (const std::optional<std::vector<uint8_t>> fromText =
          qelo_template::parseTemplateText(contents)) {
    if (qelo_template::parseTemplateText(plainHex(*fromText)) != fromText) __builtin_trap();
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = qelo_template::templateBytes(contents);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const qelo::IsoRecordReading reading = qelo::readIsoRecord(bytes.data(), bytes.size());
  if (!reading.record) return 0;
  std::ostringstream description;
  qelo_template::writeRecordText(description, *reading.record);
  qelo_template::writeRecordJson(description, *reading.record);
  static_cast<void>(qelo_template::viewAt500Dpi(*reading.record));
  return 0;
}
