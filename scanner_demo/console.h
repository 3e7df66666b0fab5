// SPDX-License-Identifier: MIT
#pragma once
/// Small helpers for console text shared by every thread of the demo.

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

/// Writes `text` as it stands, without a newline or a flush. Uses the unformatted
/// write, so threads printing at once never touch the stream's field width.
void writeText(std::ostream& out, std::string_view text);

/// Writes `text` and a newline in one piece, and flushes: how every message line of
/// the demo ends.
void writeLine(std::ostream& out, std::string_view text);

/// Reads one whole line without its newline. At the end of the input the line is
/// empty and the result is false.
bool readLine(std::istream& in, std::string& line);

/// Converts `text` as `std::stoi` does in base 10: leading white space is skipped,
/// an optional sign is taken, digits are read up to the first other character and
/// the rest is ignored. Returns nothing when no digit follows the white space and
/// sign, or when the number lies outside the signed 32-bit range.
std::optional<int32_t> parseNumber(std::string_view text);
