// SPDX-License-Identifier: MIT
#include "library_binding.h"

#include <boost/dll/shared_library.hpp>

struct ScannerLibrary::Handle {
  boost::dll::shared_library library;
};

ScannerLibrary::ScannerLibrary() : handle_(std::make_unique<Handle>()) {}

ScannerLibrary::~ScannerLibrary() = default;

bool ScannerLibrary::load() {
  try {
    boost::dll::fs::error_code error;
    handle_->library.load(boost::dll::fs::path("kryd"),
                          boost::dll::load_mode::append_decorations |
                              boost::dll::load_mode::search_system_folders |
                              boost::dll::load_mode::rtld_now,
                          error);
    return !error && handle_->library.is_loaded();
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

template <typename Function>
Function* bindFunction(const boost::dll::shared_library& library, const char* name) {
  // get<>() throws for a missing name; has() lets the lookup report the absence.
  try {
    return library.has(name) ? &library.get<Function>(name) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

ScannerApi ScannerLibrary::bindFunctions() const {
  const boost::dll::shared_library& library = handle_->library;
  ScannerApi api;
  api.listScanners = bindFunction<ListScannersFunction>(library, "listScanners");
  api.getFingerprint = bindFunction<GetFingerprintFunction>(library, "getFingerprint");
  api.getFirstFingerprint =
      bindFunction<GetFirstFingerprintFunction>(library, "getFirstFingerprint");
  api.cancelScan = bindFunction<CancelScanFunction>(library, "cancelScan");
  api.listAdapters = bindFunction<ListAdaptersFunction>(library, "listAdapters");
  api.isFingerOnScanner = bindFunction<IsFingerOnScannerFunction>(library, "isFingerOnScanner");
  return api;
}

void ScannerLibrary::keepLoaded() {
  // Releasing the handle without destroying it keeps the library mapped.
  static_cast<void>(handle_.release());
}
