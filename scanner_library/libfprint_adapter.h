// SPDX-License-Identifier: MIT
#pragma once
/// Real fingerprint readers through libfprint: every device that delivers images is a
/// scanner.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "scanner_backend.h"

namespace kryd {

/// Tunable parts of the adapter; tests shorten nothing but may look at them.
struct LibfprintOptions {
  /// The id of the first reader; later readers count on from it.
  int32_t firstId = 1;
  /// How long an idle reader is armed to read its finger status for a presence check.
  std::chrono::milliseconds presenceProbe{300};
  /// A presence check this soon after the last probe of a reader ended answers from that
  /// probe instead of arming again, so that polling at 10 Hz keeps the reader idle more than
  /// half the time and clear of libfprint's overheating guard.
  std::chrono::milliseconds presenceReuse{500};
};

/// The scanners libfprint finds. All libfprint calls run on one thread of the adapter that
/// iterates GLib's global default main context; the member functions hand their work to it
/// and wait, from any thread. Readers are opened when listed and stay open. One capture runs
/// at a time over all readers; a presence check never keeps a reader from a capture.
class LibfprintAdapter : public ScannerBackend {
 public:
  /// Starts the thread, lists libfprint's devices and opens every reader that captures
  /// images. The environment libfprint reads (FP_DRIVERS_WHITELIST, FP_VIRTUAL_IMAGE) must
  /// be set before. Only one adapter may exist at a time.
  explicit LibfprintAdapter(LibfprintOptions options = {});
  /// Cancels what runs, waits for it, closes the readers and stops the thread.
  ~LibfprintAdapter() override;

  /// Whether libfprint found at least one reader that captures images.
  bool hasReaders();
  /// The driver ids of the readers found, e.g. "virtual_image", each once.
  std::vector<std::string> driverNames();

  int32_t listScanners(KRYDScanner* scanners, uint64_t* count) override;
  int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) override;
  int32_t getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                         uint64_t* height, int32_t timeoutMs) override;
  int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                              int32_t timeoutMs) override;
  void cancelScan() override;
  int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) override;

  /// Blocks until a capture call has armed at least one of its readers: lets a test act on
  /// a waiting capture without sleeping.
  void waitForArmedCapture();
  /// Blocks until readers have been armed for captures `count` times in all, counting every
  /// arming again after a retry.
  void waitForArmings(uint64_t count);

  struct Loop;

 private:
  int32_t capture(const KRYDScanner* scanner, uint8_t* image, uint64_t* width, uint64_t* height,
                  int32_t timeoutMs);

  std::unique_ptr<Loop> loop_;
};

}  // namespace kryd
