// SPDX-License-Identifier: MIT
#include "listing.h"

#include <cstring>
#include <iomanip>
#include <new>
#include <sstream>
#include <stdexcept>

#include "console.h"

namespace {

// A library may report any count; a list that cannot be held is reported instead of
// ending the program.
template <typename List>
bool tryResize(List& list, uint64_t count, std::string_view what, std::ostream& out) {
  try {
    if (count > list.max_size()) throw std::length_error("count");
    list.resize(static_cast<size_t>(count));
    return true;
  } catch (const std::exception&) {
    writeLine(out, "Error forming " + std::string(what) + " list! Not enough memory for " +
                       std::to_string(count) + " entries");
    return false;
  }
}

std::string numbered(size_t number, std::string_view name) {
  std::ostringstream line;
  line << std::setw(3) << std::right << number << ". " << std::setw(10) << std::left << name;
  return line.str();
}

}  // namespace

ScannerList getScannerList(const ScannerApi& api, std::ostream& out) {
  const std::string errorText = "Error forming scanner list! Error code: ";
  uint64_t count = 0;
  int32_t code = api.listScanners(nullptr, &count);
  if (code != 0) {
    writeLine(out, errorText + std::to_string(code));
    return {};
  }
  ScannerList scanners;
  if (!tryResize(scanners, count, "scanner", out)) return {};
  code = api.listScanners(scanners.empty() ? nullptr : scanners.data(), &count);
  if (code != 0) {
    writeLine(out, errorText + std::to_string(code));
    return {};
  }
  if (count == 0) {
    writeLine(out, "No scanners detected!");
    return {};
  }
  if (!tryResize(scanners, count, "scanner", out)) return {};
  return scanners;
}

AdapterList getAdapterList(const ScannerApi& api, bool all, std::ostream& out) {
  const std::string errorText = "Error forming adapter list! Error code: ";
  uint64_t count = 0;
  int32_t code = api.listAdapters(all, nullptr, &count);
  if (code != 0) {
    writeLine(out, errorText + std::to_string(code));
    return {};
  }
  if (count == 0) {
    writeLine(out, "No adapters detected!");
    return {};
  }
  AdapterList adapters;
  if (!tryResize(adapters, count, "adapter", out)) return {};
  code = api.listAdapters(all, adapters.data(), &count);
  if (code != 0) {
    writeLine(out, errorText + std::to_string(code));
    return {};
  }
  if (!tryResize(adapters, count, "adapter", out)) return {};
  return adapters;
}

std::string scannerLine(size_t number, const KRYDScanner& scanner) {
  // A name that fills all 32 bytes has no NUL: it ends with the field.
  const std::string_view name(scanner.name, strnlen(scanner.name, sizeof scanner.name));
  return numbered(number, name) + " - ID: " + std::to_string(scanner.id);
}

std::string adapterLine(size_t number, const char* name) {
  return numbered(number, name != nullptr ? name : "(null)");
}

void printScannerList(const ScannerList& scanners, std::ostream& out) {
  for (size_t place = 0; place < scanners.size(); ++place) {
    writeLine(out, scannerLine(place + 1, scanners[place]));
  }
}

void printAdapterList(const AdapterList& adapters, std::ostream& out) {
  for (size_t place = 0; place < adapters.size(); ++place) {
    writeLine(out, adapterLine(place + 1, adapters[place]));
  }
}

std::optional<size_t> chooseScanner(std::string_view prompt, size_t scannerCount, std::istream& in,
                                    std::ostream& out) {
  writeText(out, prompt);
  std::string line;
  readLine(in, line);
  const std::optional<int32_t> number = parseNumber(line);
  if (!number || *number < 1 || static_cast<uint64_t>(*number) > scannerCount) {
    writeLine(out, "Invalid scanner number! Try again.");
    return std::nullopt;
  }
  return static_cast<size_t>(*number - 1);
}
