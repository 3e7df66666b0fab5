// The six exported functions: thin wrappers over one simulator for the whole process.
// Building with KRYD_LEAVE_OUT_<function> defined leaves that export out, for the variants
// that test how a program copes with an incomplete library.

#include <cstdlib>
#include <iostream>

#include "kryd.h"
#include "simulator_setup.h"

#define KRYD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The presence cycle counts from here, which runs when the library is loaded.
const kryd::Clock::time_point kLoadTime = kryd::Clock::now();

// The simulator is made at the first call, so the scenario is read once; after a bad
// scenario it stays null and every call reports a device error.
kryd::Simulator* processSimulator() {
  static const std::unique_ptr<kryd::Simulator> simulator =
      kryd::createSimulator(std::getenv(kryd::kScenarioVariable), std::cerr, kLoadTime);
  return simulator.get();
}

}  // namespace

#ifndef KRYD_LEAVE_OUT_listScanners
KRYD_EXPORT int32_t listScanners(KRYDScanner* scanners, uint64_t* count) {
  kryd::Simulator* simulator = processSimulator();
  return simulator ? simulator->listScanners(scanners, count) : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_listAdapters
KRYD_EXPORT int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  kryd::Simulator* simulator = processSimulator();
  return simulator ? simulator->listAdapters(allKnown, adapters, count) : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_getFingerprint
KRYD_EXPORT int32_t getFingerprint(KRYDScanner scanner, uint8_t* image, uint64_t* width,
                                   uint64_t* height, int32_t timeoutMs) {
  kryd::Simulator* simulator = processSimulator();
  return simulator ? simulator->getFingerprint(scanner, image, width, height, timeoutMs)
                   : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_getFirstFingerprint
KRYD_EXPORT int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                        int32_t timeoutMs) {
  kryd::Simulator* simulator = processSimulator();
  return simulator ? simulator->getFirstFingerprint(image, width, height, timeoutMs)
                   : kKrydDeviceError;
}
#endif

#ifndef KRYD_LEAVE_OUT_cancelScan
KRYD_EXPORT void cancelScan() {
  if (kryd::Simulator* simulator = processSimulator()) {
    simulator->cancelScan();
  }
}
#endif

#ifndef KRYD_LEAVE_OUT_isFingerOnScanner
KRYD_EXPORT int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  kryd::Simulator* simulator = processSimulator();
  return simulator ? simulator->isFingerOnScanner(scanner, fingerPresent) : kKrydDeviceError;
}
#endif
