// SPDX-License-Identifier: MIT
#pragma once
/// The simulated scanners behind the library's six functions.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "image_folder.h"
#include "kryd.h"
#include "scanner_backend.h"
#include "scenario.h"
#include "synthetic_impressions.h"

namespace kryd {

using Clock = std::chrono::steady_clock;

/// Whether the presence `cycle` has a finger on the scanners `sinceLoad` after the load.
bool fingerPresentAt(const PresenceCycle& cycle, std::chrono::milliseconds sinceLoad);

/// Scanners, adapters, captures and finger presence as a scenario describes them. Each member
/// function behaves as the library function of the same name; all may be called from any
/// thread at once. One capture runs at a time: a second capture call while one runs, and a
/// presence check meanwhile, return kKrydBusy.
class Simulator : public ScannerBackend {
 public:
  /// `images` serves the scenario's image directory, if it names one; `loadTime` starts the
  /// presence cycle.
  Simulator(Scenario scenario, std::optional<ImageFolder> images, Clock::time_point loadTime);

  /// Ends the calls still waiting, as cancelScan does, and returns once every call has left.
  ~Simulator() override;

  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  int32_t listScanners(KRYDScanner* scanners, uint64_t* count) override;
  int32_t listAdapters(bool allKnown, const char** adapters, uint64_t* count) override;
  int32_t getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                         uint64_t* height, int32_t timeoutMs) override;
  int32_t getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                              int32_t timeoutMs) override;
  void cancelScan() override;
  int32_t isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) override;

  /// Blocks until a capture call is running (including its scripted waits): lets a test
  /// cancel or collide with a capture on another thread without sleeping.
  void waitForRunningCapture();

  /// One call under way: its scripted effects and the number of cancels when it began.
  struct Call {
    CallEffects effects;
    uint64_t cancelsAtStart = 0;
  };

 private:
  Call beginCall(Function function);
  // Runs the scripted waits; false when cancelScan ended one of them.
  bool waitAsScripted(std::unique_lock<std::mutex>& lock, const Call& call);
  bool cancelledSince(const Call& call) const { return cancels_ != call.cancelsAtStart; }

  int32_t capture(Function function, const KRYDScanner* scanner, uint8_t* image, uint64_t* width,
                  uint64_t* height, int32_t timeoutMs);
  int32_t runCapture(std::unique_lock<std::mutex>& lock, const Call& call,
                     const KRYDScanner* scanner, uint8_t* image, uint64_t* width, uint64_t* height,
                     int32_t timeoutMs);
  int32_t awaitFinger(std::unique_lock<std::mutex>& lock, const Call& call, Clock::time_point start,
                      int32_t timeoutMs);
  int32_t deliverImage(std::unique_lock<std::mutex>& lock, const Call& call,
                       const KRYDScanner* scanner, uint8_t* image, uint64_t* width,
                       uint64_t* height);
  bool knowsScanner(const KRYDScanner& scanner) const;
  uint64_t nativeWidth() const;
  uint64_t nativeHeight() const;

  const Scenario scenario_;
  const std::optional<ImageFolder> images_;
  const Clock::time_point loadTime_;
  std::vector<const char*> loadedAdapterNames_;
  std::vector<const char*> knownAdapterNames_;

  std::mutex mutex_;
  std::condition_variable changed_;
  CallCounter calls_;
  uint64_t cancels_ = 0;
  bool captureRunning_ = false;
  int activeCalls_ = 0;
  uint64_t imagesDelivered_ = 0;
  // Used with the lock released while a capture draws; it guards itself.
  SyntheticImpressions impressions_;
};

}  // namespace kryd
