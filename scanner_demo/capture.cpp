// SPDX-License-Identifier: MIT
#include "capture.h"

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "console.h"
#include "image_file.h"

namespace {

// The first call of a capture only learns the image size.
constexpr int32_t kSizeQueryTimeoutMs = 300;

using CaptureFunction =
    std::function<int32_t(uint8_t* image, uint64_t* width, uint64_t* height, int32_t timeoutMs)>;
using CaptureJob = std::function<void(std::ostream& out)>;

// Counts the detached jobs that have not ended, so that the program can wait for
// them before it unloads the library. Never destroyed: a job may still hold the
// lock while the process exits.
class RunningJobs {
 public:
  void enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }
  void leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --count_;
    if (count_ == 0) idle_.notify_all();
  }
  bool waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

RunningJobs& runningJobs() {
  static RunningJobs* jobs = new RunningJobs;
  return *jobs;
}

struct FreeDeleter {
  void operator()(uint8_t* buffer) const { std::free(buffer); }
};

bool multiplies(uint64_t width, uint64_t height, uint64_t& product) {
  if (height != 0 && width > std::numeric_limits<uint64_t>::max() / height) return false;
  product = width * height;
  return true;
}

void capture(const CaptureFunction& call, const char* placeFingerText, int32_t timeoutMs,
             std::ostream& out) {
  uint64_t width = 0;
  uint64_t height = 0;
  int32_t code = call(nullptr, &width, &height, kSizeQueryTimeoutMs);
  if (code != 0) {
    writeLine(out, captureMessage(code, CaptureCall::SizeQuery));
    return;
  }
  writeLine(out, placeFingerText);
  uint64_t bufferSize = 0;
  std::unique_ptr<uint8_t, FreeDeleter> buffer;
  // calloc leaves the pages of a large buffer untouched until the library fills
  // them; at least one byte, so that the capture call never sees a null buffer.
  if (multiplies(width, height, bufferSize) && bufferSize <= std::numeric_limits<size_t>::max()) {
    buffer.reset(static_cast<uint8_t*>(std::calloc(bufferSize > 0 ? bufferSize : 1, 1)));
  }
  if (!buffer) {
    writeLine(out, "\nError: image too large");
    return;
  }
  code = call(buffer.get(), &width, &height, timeoutMs);
  if (code != 0) {
    writeLine(out, captureMessage(code, CaptureCall::Capture));
    return;
  }
  if (width == 0 || height == 0) {
    writeText(out, "\nFingerprint was not received.\n");
    return;
  }
  uint64_t imageSize = 0;
  if (!multiplies(width, height, imageSize) || imageSize > bufferSize) {
    writeLine(out, "\nError: image larger than its buffer");
    return;
  }
  saveImage(buffer.get(), width, height, out);
  writeLine(out, "Image size (bytes): " + std::to_string(imageSize));
}

void run(CaptureJob job, int32_t timeoutMs, std::ostream& out) {
  if (timeoutMs != 0) {
    job(out);
    return;
  }
  // Counted before the thread starts, so that an exit right after this item
  // already waits for it.
  runningJobs().enter();
  try {
    std::thread([job = std::move(job)] {
      struct Leave {
        ~Leave() { runningJobs().leave(); }
      } leave;
      job(std::cout);
    }).detach();
  } catch (const std::system_error&) {
    runningJobs().leave();
    writeLine(out, "\nError: capture thread cannot be started");
  }
}

}  // namespace

std::string captureMessage(int32_t code, CaptureCall call) {
  switch (code) {
    case kKrydCancelled:
      return "\nOperation was canceled";
    case kKrydTimeout:
      return call == CaptureCall::Capture ? "\nTimeout expired" : "\nError: 2";
    case kKrydBusy:
      return "\nScanning process is already running";
    case kKrydDeviceError:
      return "\nDevice error";
    default:
      return "\nError: " + std::to_string(code);
  }
}

void captureFromScanner(const ScannerApi& api, const ScannerList& scanners, size_t place,
                        int32_t timeoutMs, std::ostream& out) {
  const KRYDScanner scanner = scanners.at(place);
  auto call = [&api, scanner](uint8_t* image, uint64_t* width, uint64_t* height, int32_t timeout) {
    return api.getFingerprint(scanner, image, width, height, timeout);
  };
  capture(call, "\nPlace your finger on the selected scanner.", timeoutMs, out);
}

void captureFromAnyScanner(const ScannerApi& api, int32_t timeoutMs, std::ostream& out) {
  auto call = [&api](uint8_t* image, uint64_t* width, uint64_t* height, int32_t timeout) {
    return api.getFirstFingerprint(image, width, height, timeout);
  };
  capture(call, "\nPlace your finger on any of the scanners.", timeoutMs, out);
}

void scan(const ScannerApi& api, int32_t timeoutMs, const ScannerList& scanners, std::istream& in,
          std::ostream& out) {
  const std::optional<size_t> place = chooseScanner(
      "Enter the scanner number from which you want to get the fingerprint: ", scanners.size(), in,
      out);
  if (!place) return;
  // The job keeps its own copies of the functions and the list: the caller's are
  // gone before a detached capture calls the library.
  run([api, scanners, place = *place, timeoutMs](
          std::ostream& jobOut) { captureFromScanner(api, scanners, place, timeoutMs, jobOut); },
      timeoutMs, out);
}

void scanFirst(const ScannerApi& api, int32_t timeoutMs, std::ostream& out) {
  run([api, timeoutMs](std::ostream& jobOut) { captureFromAnyScanner(api, timeoutMs, jobOut); },
      timeoutMs, out);
}

bool waitForCaptureJobs(std::chrono::milliseconds limit) {
  return runningJobs().waitUntilIdle(limit);
}
