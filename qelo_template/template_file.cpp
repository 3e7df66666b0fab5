// SPDX-License-Identifier: MIT
#include "template_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace qelo_template {
namespace {

// Turns a file or standard input into a record, and a record into a view at the matcher's
// resolution. readTemplateFile loads the contents, templateBytes takes them as they are if they
// look binary or decodes them as hex text, and the record reader parses the resulting bytes.
// Errors are std::runtime_error with the path in front. viewAt500Dpi is a separate step for
// callers that match, so others can keep the record's own coordinates.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Appends the bytes of a run of hex digit pairs; false on anything else.
bool appendHexPairs(std::string_view digits, std::vector<uint8_t>& bytes) {
  // Two digits make one byte, so an odd count cannot be valid; an empty run is refused too.
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]);
    const int low = hexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    // For example "bb" gives 11 * 16 + 11 = 187. Pairs before a bad one stay in `bytes`, so
    // callers must drop the vector on false.
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// Splits `text` at `separator`; the pieces keep any blanks around them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
       start = end + 1) {
    pieces.push_back(text.substr(start, end - start));
  }
  // The rest after the last separator is added even when empty: "0x0A," gives "0x0A" and "". That
  // empty piece is what makes a trailing comma fail.
  pieces.push_back(text.substr(start));
  return pieces;
}

bool looksBinary(const std::string& contents) {
  // The marker settles it even if all the remaining characters are printable.
  if (contents.compare(0, 3, "FMR") == 0) return true;
  for (unsigned char c : contents) {
    if (c != '\t' && c != '\r' && c != '\n' && (c < 0x20 || c >= 0x7F)) return true;
  }
  // Empty contents end up here, are treated as text and then fail as no template line.
  return false;
}

std::string readContents(const std::string& path) {
  if (path == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::error_code error;
  // Checked before opening, because on some systems a folder can be opened like a file.
  if (std::filesystem::is_directory(path, error)) {
    throw std::runtime_error(path + ": a folder, not a template file");
  }
  // Only a clean "does not exist" is reported here. If the check itself failed, opening the file
  // below decides.
  if (!std::filesystem::exists(path, error) && !error) {
    throw std::runtime_error(path + ": no such file");
  }
  // Binary mode keeps platforms that translate line ends from altering record bytes.
  std::ifstream file(path, std::ios::binary);
  std::string contents;
  if (file) contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file.is_open() || file.bad()) throw std::runtime_error(path + ": cannot read the file");
  return contents;
}

}  // namespace

std::optional<std::vector<uint8_t>> parseTemplateText(std::string_view text) {
  text = trimmed(text);
  std::vector<uint8_t> bytes;
  // Commas are looked for first, since the cstyle form usually has spaces after them and would
  // otherwise be split as pretty.
  if (text.find(',') != std::string_view::npos) {
    for (std::string_view piece : split(text, ',')) {
      piece = trimmed(piece);
      // The length test comes first and guards the indexing after it; it also leaves exactly two
      // digits for substr(2).
      if (piece.size() != 4 || piece[0] != '0' || (piece[1] != 'x' && piece[1] != 'X') ||
          !appendHexPairs(piece.substr(2), bytes)) {
        return std::nullopt;
      }
    }
  } else if (text.find(' ') != std::string_view::npos) {
    for (std::string_view piece : split(text, ' ')) {
      // Pieces are not trimmed here, so a double space yields an empty piece and the line is
      // refused.
      if (piece.size() != 2 || !appendHexPairs(piece, bytes)) return std::nullopt;
    }
  } else if (!appendHexPairs(text, bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::vector<uint8_t> templateBytes(const std::string& contents) {
  if (looksBinary(contents)) return std::vector<uint8_t>(contents.begin(), contents.end());
  std::optional<std::vector<uint8_t>> bytes = parseTemplateText(contents);
  if (!bytes) {
    throw std::runtime_error(
        "neither a finger minutiae record nor a template line in the plain, cstyle or pretty "
        "style");
  }
  return *bytes;
}

qelo::IsoRecord readTemplateFile(const std::string& path) {
  const std::string contents = readContents(path);
  std::vector<uint8_t> bytes;
  // Only this call needs the path added; messages from readContents already carry it.
  try {
    bytes = templateBytes(contents);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  qelo::IsoRecordReading reading = qelo::readIsoRecord(bytes.data(), bytes.size());
  if (!reading.record) throw std::runtime_error(path + ": " + reading.error);
  // Moves the record out of the local result instead of copying its views; the check above ensures
  // there is one.
  return std::move(*reading.record);
}

qelo::FingerView viewAt500Dpi(const qelo::IsoRecord& record) {
  // Works on a copy, leaving the record unchanged. The record must have at least one view.
  qelo::FingerView view = record.views.front().view;
  // A resolution of 0 says nothing; such records are taken as 500 dpi.
  const double xScale =
      record.xResolution == 0 ? 1.0 : double(qelo::kPixelsPerCentimetre) / record.xResolution;
  const double yScale =
      record.yResolution == 0 ? 1.0 : double(qelo::kPixelsPerCentimetre) / record.yResolution;
  if (xScale == 1.0 && yScale == 1.0) return view;
  for (qelo::Minutia& minutia : view.minutiae) {
    // Adding 0.5 before the cast rounds to the nearest pixel: 301 * 0.5 + 0.5 = 151.
    minutia.x = static_cast<int>(minutia.x * xScale + 0.5);
    minutia.y = static_cast<int>(minutia.y * yScale + 0.5);
  }
  view.width = static_cast<int>(view.width * xScale + 0.5);
  view.height = static_cast<int>(view.height * yScale + 0.5);
  return view;
}

}  // namespace qelo_template
