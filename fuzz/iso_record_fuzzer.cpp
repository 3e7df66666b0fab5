// SPDX-License-Identifier: MIT
// Bytes through the template library's record parser; a record it accepts
// must be written again as one it accepts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "iso_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::optional<qelo::FingerView> view = qelo::parseIsoRecord(data, size);
  if (!view) return 0;
  const std::vector<uint8_t> written = qelo::writeIsoRecord(*view);
  if (!qelo::parseIsoRecord(written.data(), written.size())) __builtin_trap();
  return 0;
}
