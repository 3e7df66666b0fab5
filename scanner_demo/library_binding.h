// SPDX-License-Identifier: MIT
#pragma once
/// Loading of the scanner library and binding of its six functions by name. The only
/// code of the demo that knows how libraries are loaded.

#include <memory>

#include "scanner_api.h"

class ScannerLibrary {
 public:
  ScannerLibrary();
  /// Unloads the library unless `keepLoaded` was called.
  ~ScannerLibrary();
  ScannerLibrary(const ScannerLibrary&) = delete;
  ScannerLibrary& operator=(const ScannerLibrary&) = delete;

  /// Loads the library by its short name "kryd", decorated for the platform and found
  /// by the system loader (on Linux first beside the program). False when it cannot
  /// be loaded, for whatever reason.
  bool load();

  /// Looks up the six functions by name; a function the library lacks stays null.
  ScannerApi bindFunctions() const;

  /// Leaves the library loaded for the rest of the process: a thread may still be
  /// inside it.
  void keepLoaded();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};
