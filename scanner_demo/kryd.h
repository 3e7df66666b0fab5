// SPDX-License-Identifier: MIT
#pragma once
/// Declarations of the KRYD scanner library: its scanner record, result codes
/// and the six functions that kryd-demo binds by name at run time. Our simulated
/// scanner library includes this same header, so the two cannot drift apart.
/// C and C++ programs alike can include it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/// One attached scanner, exactly as the library lays it out.
typedef struct KRYDScanner {
  char name[32];  ///< NUL-terminated, unless the name fills all 32 bytes
  int32_t id;
} KRYDScanner;

int32_t listScanners(KRYDScanner* scanners, uint64_t* count);
int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count);
int32_t getFingerprint(KRYDScanner scanner, uint8_t* image, uint64_t* width, uint64_t* height,
                       int32_t timeoutMs);
int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height, int32_t timeoutMs);
void cancelScan(void);
int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(KRYDScanner) == 36, "KRYDScanner crosses the library boundary");
#else
_Static_assert(sizeof(KRYDScanner) == 36, "KRYDScanner crosses the library boundary");
#endif

/// Result codes of the library; any other value is an error without a meaning of its own.
#ifdef __cplusplus
enum KRYDResult : int32_t {
#else
enum KRYDResult {
#endif
  kKrydSuccess = 0,
  kKrydCancelled = 1,
  kKrydTimeout = 2,
  kKrydBusy = 3,
  kKrydDeviceError = 6,
};

#ifdef __cplusplus
using ListScannersFunction = decltype(listScanners);
using ListAdaptersFunction = decltype(listAdapters);
using GetFingerprintFunction = decltype(getFingerprint);
using GetFirstFingerprintFunction = decltype(getFirstFingerprint);
using CancelScanFunction = decltype(cancelScan);
using IsFingerOnScannerFunction = decltype(isFingerOnScanner);
#endif
