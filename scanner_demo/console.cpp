// SPDX-License-Identifier: MIT
#include "console.h"

#include <limits>

void writeText(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeLine(std::ostream& out, std::string_view text) {
  // One write for the line and its newline: on standard output that is one stdio call,
  // which another thread's text cannot split.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  writeText(out, line);
  out.flush();
}

bool readLine(std::istream& in, std::string& line) {
  line.clear();
  return static_cast<bool>(std::getline(in, line));
}

namespace {

// The white space of the "C" locale, which std::stoi skips.
bool isSpace(char character) {
  return character == ' ' || (character >= '\t' && character <= '\r');
}

}  // namespace

std::optional<int32_t> parseNumber(std::string_view text) {
  size_t position = 0;
  while (position < text.size() && isSpace(text[position])) ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  // The magnitude may reach 2^31 for the most negative number.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  size_t digits = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    magnitude = magnitude * 10 + (text[position] - '0');
    if (magnitude > limit) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}
