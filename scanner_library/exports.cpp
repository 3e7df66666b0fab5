// SPDX-License-Identifier: MIT
// The six exported functions: thin wrappers over the adapters chosen for the whole process.
// Building with KRYD_LEAVE_OUT_<function> defined leaves that export out, for the variants
// that test how a program copes with an incomplete library.

#include <cstdlib>
#include <iostream>

#include "adapter_selection.h"
#include "kryd.h"
#include "simulator_setup.h"

// What a DLL exports is marked on each function; a shared object shows what is visible.
#ifdef _WIN32
#define KRYD_EXPORT extern "C" __declspec(dllexport)
#else
#define KRYD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The presence cycle counts from here, which runs when the library is loaded.
const kryd::Clock::time_point kLoadTime = kryd::Clock::now();

// The adapters are chosen at the first call, so the environment is read once; after a bad
// scenario or adapter list they stay null and every call reports a device error.
kryd::ScannerBackend* processBackend() {
  static const std::unique_ptr<kryd::ScannerBackend> backend =
      kryd::createBackend(std::getenv(kryd::kScenarioVariable),
                          std::getenv(kryd::kAdaptersVariable), std::cerr, kLoadTime);
  return backend.get();
}

}  // namespace

#ifndef KRYD_LEAVE_OUT_listScanners
KRYD_EXPORT int32_t listScanners(KRYDScanner* scanners, uint64_t* count) {
  kryd::ScannerBackend* backend = processBackend();
  return backend ? backend->listScanners(scanners, count) : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_listAdapters
KRYD_EXPORT int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  kryd::ScannerBackend* backend = processBackend();
  return backend ? backend->listAdapters(allKnown, adapters, count) : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_getFingerprint
KRYD_EXPORT int32_t getFingerprint(KRYDScanner scanner, uint8_t* image, uint64_t* width,
                                   uint64_t* height, int32_t timeoutMs) {
  kryd::ScannerBackend* backend = processBackend();
  return backend ? backend->getFingerprint(scanner, image, width, height, timeoutMs)
                 : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_getFirstFingerprint
KRYD_EXPORT int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                        int32_t timeoutMs) {
  kryd::ScannerBackend* backend = processBackend();
  return backend ? backend->getFirstFingerprint(image, width, height, timeoutMs) : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_cancelScan
KRYD_EXPORT void cancelScan() {
  if (kryd::ScannerBackend* backend = processBackend()) {
    backend->cancelScan();
  }
}
#endif

#ifndef KRYD_LEAVE_OUT_isFingerOnScanner
KRYD_EXPORT int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  kryd::ScannerBackend* backend = processBackend();
  return backend ? backend->isFingerOnScanner(scanner, fingerPresent) : kKrydDeviceError;
}
#endif
