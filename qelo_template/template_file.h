// SPDX-License-Identifier: MIT
#pragma once
/// Reading templates from files: binary finger minutiae records, or the hex
/// text qelo-cli prints in any of its three styles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iso_record.h"

namespace qelo_template {

/// Returns the bytes of one hex template line in the style plain ("0abb33"),
/// cstyle ("0x0A, 0xBB, 0x33") or pretty ("0A BB 33"), either digit case,
/// with blanks and line ends around it; nothing when `text` is no such line.
std::optional<std::vector<uint8_t>> parseTemplateText(std::string_view text);

/// Returns the record bytes a file's contents stand for: the contents
/// themselves when they are binary (or begin with "FMR"), else the bytes of
/// their hex text. Throws std::runtime_error when text is not a template line.
std::vector<uint8_t> templateBytes(const std::string& contents);

/// Reads the file at `path` ("-" for standard input) and returns its record.
/// Throws std::runtime_error with a one-line message naming the path when the
/// file cannot be read or holds no well-formed record.
qelo::IsoRecord readTemplateFile(const std::string& path);

/// Returns the first view of `record` with its coordinates brought to
/// 197 pixels per cm (500 dpi), the resolution the matcher is tuned for.
qelo::FingerView viewAt500Dpi(const qelo::IsoRecord& record);

}  // namespace qelo_template
