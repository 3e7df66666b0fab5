// SPDX-License-Identifier: MIT
#pragma once
/// Listing of scanners and adapters, and the choice of a scanner by its number.
/// Every function here runs on the main thread and prints its own errors.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner_api.h"

using ScannerList = std::vector<KRYDScanner>;
/// Names owned by the library; an entry may be null.
using AdapterList = std::vector<const char*>;

/// Asks the library for its scanners (count, then records). Returns an empty list,
/// having printed why, after an error or when there are no scanners.
ScannerList getScannerList(const ScannerApi& api, std::ostream& out);

/// Asks the library for the loaded (`all` false) or all known adapters. Returns an
/// empty list after an error or when there are none, having printed a message
/// except when only the second call reports no names.
AdapterList getAdapterList(const ScannerApi& api, bool all, std::ostream& out);

/// One numbered line of the scanner list, without its newline: the number right-aligned
/// in 3 characters, ". ", the name left-aligned in 10, " - ID: " and the id.
std::string scannerLine(size_t number, const KRYDScanner& scanner);

/// One numbered line of the adapter list, without its newline; a null name shows as "(null)".
std::string adapterLine(size_t number, const char* name);

/// Prints one line per scanner, numbered from 1; nothing for an empty list.
void printScannerList(const ScannerList& scanners, std::ostream& out);

/// Prints one line per adapter, numbered from 1; nothing for an empty list.
void printAdapterList(const AdapterList& adapters, std::ostream& out);

/// Prints `prompt`, reads one line and returns the place (the number minus 1) of the
/// chosen scanner among `scannerCount`. On a line that is not a number, or a number
/// outside 1 to `scannerCount`, prints "Invalid scanner number! Try again." and
/// returns nothing. The end of the input reads as an empty line.
std::optional<size_t> chooseScanner(std::string_view prompt, size_t scannerCount, std::istream& in,
                                    std::ostream& out);
