// SPDX-License-Identifier: MIT
#include "csv_fields.h"

namespace benchmark_support {

// Appends byte by byte, so a"b becomes "a""b", and empty text becomes a bare pair of quotes.
std::string quotedCsvField(std::string_view text) {
  std::string field = "\"";
  for (const char character : text) {
    if (character == '"') field += '"';
    field += character;
  }
  return field + '"';
}

}  // namespace benchmark_support
