// SPDX-License-Identifier: MIT
#include "libfprint_adapter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "glib_log.h"
#include "libfprint_loop.h"
#include "libfprint_mapping.h"

namespace kryd {
namespace {

// How long the adapter's end waits for the readers to close.
constexpr std::chrono::milliseconds kShutdownPatience(3000);

// One value handed from the loop thread to a caller that waits for it.
template <typename Value>
class Handover {
 public:
  void set(Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    ready_.notify_all();
  }
  Value wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return value_.has_value(); });
    return std::move(*value_);
  }
  bool waitFor(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ready_.wait_for(lock, patience, [this] { return value_.has_value(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Value> value_;
};

}  // namespace

LibfprintAdapter::LibfprintAdapter(LibfprintOptions options)
    : loop_(std::make_unique<Loop>(options)) {
  installGlibLogWriter();
  Handover<bool> ready;
  loop_->thread.post([this, &ready] {
    loop_->start();
    loop_->openAll([&ready] { ready.set(true); });
  });
  ready.wait();
}

LibfprintAdapter::~LibfprintAdapter() {
  // The handover outlives a shutdown that never ends, which is then left running.
  auto closed = std::make_shared<Handover<bool>>();
  loop_->thread.post([this, closed] { loop_->beginShutdown([closed] { closed->set(true); }); });
  if (!closed->waitFor(kShutdownPatience)) {
    // A reader that does not close must not hang the process's exit: leave it all behind.
    static_cast<void>(loop_.release());
  }
}

bool LibfprintAdapter::hasReaders() {
  bool found = false;
  loop_->thread.run([this, &found] { found = !loop_->present().empty(); });
  return found;
}

std::vector<std::string> LibfprintAdapter::driverNames() {
  std::vector<std::string> names;
  loop_->thread.run([this, &names] {
    for (Reader* reader : loop_->present()) {
      if (std::find(names.begin(), names.end(), reader->driver) == names.end()) {
        names.push_back(reader->driver);
      }
    }
  });
  return names;
}

int32_t LibfprintAdapter::listScanners(KRYDScanner* scanners, uint64_t* count) {
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  // Newly found readers are opened before they are listed, so that a capture right after
  // the listing need not wait for the open.
  Handover<std::vector<KRYDScanner>> listed;
  loop_->thread.post([this, &listed] {
    loop_->openAll([this, &listed] {
      std::vector<KRYDScanner> records;
      for (Reader* reader : loop_->present()) {
        records.push_back(reader->record);
      }
      listed.set(std::move(records));
    });
  });
  const std::vector<KRYDScanner> records = listed.wait();
  if (scanners != nullptr) {
    for (uint64_t index = 0; index < *count; ++index) {
      scanners[index] = index < records.size() ? records[index] : KRYDScanner{};
    }
  }
  *count = records.size();
  return kKrydSuccess;
}

int32_t LibfprintAdapter::listAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  std::vector<const char*> names;
  loop_->thread.run([this, allKnown, &names] {
    names.push_back(loop_->storeName("libfprint"));
    if (allKnown) {
      for (Reader* reader : loop_->present()) {
        const char* name = loop_->storeName("libfprint:" + reader->driver);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
          names.push_back(name);
        }
      }
    }
  });
  if (adapters != nullptr) {
    for (uint64_t index = 0; index < *count; ++index) {
      adapters[index] = index < names.size() ? names[index] : nullptr;
    }
  }
  *count = names.size();
  return kKrydSuccess;
}

int32_t LibfprintAdapter::getFingerprint(const KRYDScanner& scanner, uint8_t* image,
                                         uint64_t* width, uint64_t* height, int32_t timeoutMs) {
  return capture(&scanner, image, width, height, timeoutMs);
}

int32_t LibfprintAdapter::getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                              int32_t timeoutMs) {
  return capture(nullptr, image, width, height, timeoutMs);
}

int32_t LibfprintAdapter::capture(const KRYDScanner* scanner, uint8_t* image, uint64_t* width,
                                  uint64_t* height, int32_t timeoutMs) {
  if (width == nullptr || height == nullptr) {
    return kKrydDeviceError;
  }
  const bool sizeQuery = image == nullptr;
  Handover<CaptureOutcome> done;
  loop_->thread.post([&] {
    std::vector<Reader*> targets;
    if (scanner == nullptr) {
      targets = loop_->present();
    } else if (Reader* reader = loop_->find(*scanner)) {
      targets.push_back(reader);
    }
    CaptureOutcome refused;
    if (targets.empty()) {
      refused.code = kKrydDeviceError;
    } else if (loop_->activeCapture) {
      refused.code = kKrydBusy;
    } else if (sizeQuery) {
      // No image exists before the capture: the largest any of the readers delivers.
      refused.code = kKrydSuccess;
      for (Reader* reader : targets) {
        const ImageBound bound = imageBound(reader->swipe);
        refused.width = std::max(refused.width, bound.width);
        refused.height = std::max(refused.height, bound.height);
      }
    } else {
      loop_->beginCapture(std::move(targets), timeoutMs,
                          [&done](CaptureOutcome outcome) { done.set(std::move(outcome)); });
      return;
    }
    done.set(std::move(refused));
  });
  const CaptureOutcome outcome = done.wait();
  if (outcome.code != kKrydSuccess) {
    return outcome.code;
  }
  if (sizeQuery) {
    *width = outcome.width;
    *height = outcome.height;
    return kKrydSuccess;
  }
  // Never more than the buffer holds: a larger image keeps its top-left part.
  const uint64_t deliveredWidth = std::min(*width, outcome.width);
  const uint64_t deliveredHeight = std::min(*height, outcome.height);
  copyTopLeft(outcome.pixels.data(), outcome.width, image, deliveredWidth, deliveredHeight);
  *width = deliveredWidth;
  *height = deliveredHeight;
  return kKrydSuccess;
}

void LibfprintAdapter::cancelScan() {
  loop_->thread.run([this] { loop_->cancelCapture(); });
}

int32_t LibfprintAdapter::isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  if (fingerPresent == nullptr) {
    return kKrydDeviceError;
  }
  Handover<PresenceOutcome> done;
  loop_->thread.post([&] {
    std::vector<Reader*> targets;
    if (scanner == nullptr) {
      targets = loop_->present();
    } else if (Reader* reader = loop_->find(*scanner)) {
      targets.push_back(reader);
    } else {
      done.set({kKrydDeviceError, false});
      return;
    }
    loop_->checkPresence(std::move(targets),
                         [&done](PresenceOutcome outcome) { done.set(outcome); });
  });
  const PresenceOutcome outcome = done.wait();
  if (outcome.code == kKrydSuccess) {
    *fingerPresent = outcome.present;
  }
  return outcome.code;
}

void LibfprintAdapter::waitForArmedCapture() {
  std::unique_lock<std::mutex> lock(loop_->armedMutex);
  loop_->armedChanged.wait(lock, [this] { return loop_->captureArmed; });
}

void LibfprintAdapter::waitForArmings(uint64_t count) {
  std::unique_lock<std::mutex> lock(loop_->armedMutex);
  loop_->armedChanged.wait(lock, [this, count] { return loop_->armings >= count; });
}

}  // namespace kryd
