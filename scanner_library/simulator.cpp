// SPDX-License-Identifier: MIT
#include "simulator.h"

#include <algorithm>
#include <cstring>
#include <utility>


namespace kryd {
namespace {

// A capture delivers at most this many pixels; larger requests are a device error rather
// than minutes of drawing.
constexpr uint64_t kMaxDeliveredPixels = uint64_t{1} << 26;
constexpr uint8_t kBlankPixel = 255;

std::vector<const char*> namePointers(const std::vector<AdapterEntry>& adapters) {
  std::vector<const char*> pointers;
  for (const AdapterEntry& adapter : adapters) {
    pointers.push_back(adapter ? adapter->c_str() : nullptr);
  }
  return pointers;
}

KRYDScanner toRecord(const ScannerEntry& entry) {
  KRYDScanner record{};
  std::memcpy(record.name, entry.name.data(), std::min(entry.name.size(), sizeof record.name));
  record.id = entry.id;
  return record;
}

// Fills the caller's `capacity` entries from `source`, zeroing those beyond it.
template <typename Entry>
void fillEntries(Entry* target, uint64_t capacity, const std::vector<Entry>& source) {
  for (uint64_t index = 0; index < capacity; ++index) {
    target[index] = index < source.size() ? source[index] : Entry{};
  }
}

// Copies the top-left part of `source` into a `width` x `height` picture, blank beyond it.
void copyCropped(const GreyImage& source, uint8_t* target, uint64_t width, uint64_t height) {
  for (uint64_t y = 0; y < height; ++y) {
    uint8_t* row = target + y * width;
    const uint64_t copied = y < source.height ? std::min(width, source.width) : 0;
    if (copied > 0) {
      std::memcpy(row, source.pixels.data() + y * source.width, copied);
    }
    std::memset(row + copied, kBlankPixel, width - copied);
  }
}

// Marks a capture as running for as long as it lives, if no other capture was. It is made
// and destroyed with the simulator's lock held.
class RunningCapture {
 public:
  RunningCapture(bool& running, std::condition_variable& changed)
      : running_(running), changed_(changed), registered_(!running) {
    if (registered_) {
      running_ = true;
      changed_.notify_all();
    }
  }
  ~RunningCapture() {
    if (registered_) {
      running_ = false;
    }
  }
  RunningCapture(const RunningCapture&) = delete;
  RunningCapture& operator=(const RunningCapture&) = delete;

  bool registered() const { return registered_; }

 private:
  bool& running_;
  std::condition_variable& changed_;
  bool registered_;
};

// Ends a list call that was cancelled or has a scripted result, reporting its scripted count.
int32_t endWithoutWork(const Simulator::Call& call, uint64_t* count) {
  if (call.effects.count && count != nullptr) {
    *count = *call.effects.count;
  }
  return call.effects.returnCode.value_or(kKrydCancelled);
}

// Counts a call as under way until it leaves, so that the simulator's destructor can wait
// for it. It is made with the lock held and leaves it held.
class CallInFlight {
 public:
  CallInFlight(std::unique_lock<std::mutex>& lock, int& activeCalls,
               std::condition_variable& changed)
      : lock_(lock), activeCalls_(activeCalls), changed_(changed) {
    ++activeCalls_;
  }
  ~CallInFlight() {
    if (!lock_.owns_lock()) {
      lock_.lock();
    }
    --activeCalls_;
    changed_.notify_all();
  }
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
  int& activeCalls_;
  std::condition_variable& changed_;
};

}  // namespace

bool fingerPresentAt(const PresenceCycle& cycle, std::chrono::milliseconds sinceLoad) {
  if (cycle.offMs == 0) {
    return true;
  }
  if (cycle.onMs == 0) {
    return false;
  }
  const uint64_t period = uint64_t{cycle.onMs} + cycle.offMs;
  const auto elapsed = static_cast<uint64_t>(std::max<int64_t>(0, sinceLoad.count()));
  return elapsed % period < cycle.onMs;
}

Simulator::Simulator(Scenario scenario, std::optional<ImageFolder> images,
                     Clock::time_point loadTime)
    : scenario_(std::move(scenario)),
      images_(std::move(images)),
      loadTime_(loadTime),
      // The pointers lead into scenario_, which stays unchanged for the simulator's life.
      loadedAdapterNames_(namePointers(scenario_.loadedAdapters)),
      knownAdapterNames_(namePointers(scenario_.knownAdapters)) {}

Simulator::~Simulator() {
  // A capture may still wait on a thread that nobody will cancel, for instance when the
  // process ends; end every waiting call and let it leave before the state goes away.
  std::unique_lock<std::mutex> lock(mutex_);
  ++cancels_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return activeCalls_ == 0; });
}

Simulator::Call Simulator::beginCall(Function function) {
  const uint64_t number = calls_.next(function);
  return {scenario_.callScript.effectsFor(function, number).value_or(CallEffects{}), cancels_};
}

bool Simulator::waitAsScripted(std::unique_lock<std::mutex>& lock, const Call& call) {
  auto cancelled = [&] { return cancelledSince(call); };
  if (call.effects.waitForCancel) {
    changed_.wait(lock, cancelled);
    return false;
  }
  if (call.effects.waitMs) {
    return !changed_.wait_for(lock, std::chrono::milliseconds(*call.effects.waitMs), cancelled);
  }
  return true;
}

int32_t Simulator::listScanners(KRYDScanner* scanners, uint64_t* count) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Call call = beginCall(Function::ListScanners);
  const CallInFlight inFlight(lock, activeCalls_, changed_);
  if (!waitAsScripted(lock, call) || call.effects.returnCode) {
    return endWithoutWork(call, count);
  }
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  if (scanners != nullptr) {
    std::vector<KRYDScanner> records;
    const auto capacity = std::min<uint64_t>(*count, scenario_.scanners.size());
    for (uint64_t index = 0; index < capacity; ++index) {
      records.push_back(toRecord(scenario_.scanners[index]));
    }
    fillEntries(scanners, *count, records);
  }
  *count = call.effects.count.value_or(scenario_.scanners.size());
  return kKrydSuccess;
}

int32_t Simulator::listAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Call call = beginCall(Function::ListAdapters);
  const CallInFlight inFlight(lock, activeCalls_, changed_);
  if (!waitAsScripted(lock, call) || call.effects.returnCode) {
    return endWithoutWork(call, count);
  }
  if (count == nullptr) {
    return kKrydDeviceError;
  }
  const std::vector<const char*>& names = allKnown ? knownAdapterNames_ : loadedAdapterNames_;
  if (adapters != nullptr) {
    fillEntries(adapters, *count, names);
  }
  *count = call.effects.count.value_or(names.size());
  return kKrydSuccess;
}

int32_t Simulator::getFingerprint(const KRYDScanner& scanner, uint8_t* image, uint64_t* width,
                                  uint64_t* height, int32_t timeoutMs) {
  return capture(Function::GetFingerprint, &scanner, image, width, height, timeoutMs);
}

int32_t Simulator::getFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                       int32_t timeoutMs) {
  return capture(Function::GetFirstFingerprint, nullptr, image, width, height, timeoutMs);
}

int32_t Simulator::capture(Function function, const KRYDScanner* scanner, uint8_t* image,
                           uint64_t* width, uint64_t* height, int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Call call = beginCall(function);
  const CallInFlight inFlight(lock, activeCalls_, changed_);
  RunningCapture running(captureRunning_, changed_);
  // A scripted result stands even while another capture runs.
  if (!running.registered() && !call.effects.returnCode) {
    return kKrydBusy;
  }
  return runCapture(lock, call, scanner, image, width, height, timeoutMs);
}

int32_t Simulator::runCapture(std::unique_lock<std::mutex>& lock, const Call& call,
                              const KRYDScanner* scanner, uint8_t* image, uint64_t* width,
                              uint64_t* height, int32_t timeoutMs) {
  const Clock::time_point start = Clock::now();
  const CallEffects& effects = call.effects;
  const bool finished = waitAsScripted(lock, call);
  const bool sizeScripted = effects.width || effects.height;
  if (!finished || (effects.returnCode && (*effects.returnCode != kKrydSuccess || sizeScripted))) {
    if (effects.width && width != nullptr) {
      *width = *effects.width;
    }
    if (effects.height && height != nullptr) {
      *height = *effects.height;
    }
    return effects.returnCode.value_or(kKrydCancelled);
  }
  if (width == nullptr || height == nullptr) {
    return kKrydDeviceError;
  }
  // With a scripted success the device is not asked: the image comes at once.
  if (!effects.returnCode) {
    if (scenario_.scanners.empty() || (scanner != nullptr && !knowsScanner(*scanner))) {
      return kKrydDeviceError;
    }
  }
  if (image == nullptr) {
    *width = effects.width.value_or(nativeWidth());
    *height = effects.height.value_or(nativeHeight());
    return kKrydSuccess;
  }
  if (!effects.returnCode) {
    const int32_t waited = awaitFinger(lock, call, start, timeoutMs);
    if (waited != kKrydSuccess) {
      return waited;
    }
  }
  return deliverImage(lock, call, scanner, image, width, height);
}

int32_t Simulator::awaitFinger(std::unique_lock<std::mutex>& lock, const Call& call,
                               Clock::time_point start, int32_t timeoutMs) {
  auto cancelled = [&] { return cancelledSince(call); };
  const std::optional<Clock::time_point> landing =
      scenario_.fingerDelayMs
          ? std::optional(start + std::chrono::milliseconds(*scenario_.fingerDelayMs))
          : std::nullopt;
  // A timeout of 0 or below waits without limit.
  const std::optional<Clock::time_point> expiry =
      timeoutMs > 0 ? std::optional(start + std::chrono::milliseconds(timeoutMs)) : std::nullopt;
  while (!cancelled()) {
    const Clock::time_point now = Clock::now();
    if (landing && now >= *landing) {
      return kKrydSuccess;
    }
    if (expiry && now >= *expiry) {
      return kKrydTimeout;
    }
    if (landing || expiry) {
      const Clock::time_point wakeUp = landing && expiry ? std::min(*landing, *expiry)
                                       : landing         ? *landing
                                                         : *expiry;
      changed_.wait_until(lock, wakeUp, cancelled);
    } else {
      changed_.wait(lock, cancelled);
    }
  }
  return kKrydCancelled;
}

int32_t Simulator::deliverImage(std::unique_lock<std::mutex>& lock, const Call& call,
                                const KRYDScanner* scanner, uint8_t* image, uint64_t* width,
                                uint64_t* height) {
  const CallEffects& effects = call.effects;
  // Never more than the caller's buffer holds, whatever size the call reports.
  const uint64_t deliveredWidth = std::min(*width, effects.width.value_or(nativeWidth()));
  const uint64_t deliveredHeight = std::min(*height, effects.height.value_or(nativeHeight()));
  if (deliveredWidth != 0 && deliveredHeight > kMaxDeliveredPixels / deliveredWidth) {
    return kKrydDeviceError;
  }
  const uint64_t captureNumber = imagesDelivered_++;
  const std::size_t imageIndex = images_ ? captureNumber % images_->size() : 0;
  // A capture from any scanner takes the finger on the first one.
  const int32_t scannerId = scanner != nullptr            ? scanner->id
                            : !scenario_.scanners.empty() ? scenario_.scanners.front().id
                                                          : 0;
  // Drawing or decoding takes a while; the capture stays registered as running meanwhile,
  // so other threads may check presence or cancel without waiting for it.
  lock.unlock();
  bool delivered = true;
  if (images_) {
    std::optional<GreyImage> source = images_->load(imageIndex);
    delivered = source.has_value();
    if (delivered) {
      copyCropped(*source, image, deliveredWidth, deliveredHeight);
    }
  } else {
    impressions_.draw(image, deliveredWidth, deliveredHeight, scannerId, captureNumber);
  }
  lock.lock();
  if (!delivered) {
    return kKrydDeviceError;
  }
  *width = effects.width.value_or(deliveredWidth);
  *height = effects.height.value_or(deliveredHeight);
  return kKrydSuccess;
}

void Simulator::cancelScan() {
  std::unique_lock<std::mutex> lock(mutex_);
  const Call call = beginCall(Function::CancelScan);
  const CallInFlight inFlight(lock, activeCalls_, changed_);
  if (!waitAsScripted(lock, call) || call.effects.returnCode) {
    return;
  }
  ++cancels_;
  changed_.notify_all();
}

int32_t Simulator::isFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Call call = beginCall(Function::IsFingerOnScanner);
  const CallInFlight inFlight(lock, activeCalls_, changed_);
  const bool finished = waitAsScripted(lock, call);
  if (call.effects.finger && fingerPresent != nullptr) {
    *fingerPresent = *call.effects.finger;
  }
  if (!finished || call.effects.returnCode) {
    return call.effects.returnCode.value_or(kKrydCancelled);
  }
  if (call.effects.finger) {
    return kKrydSuccess;
  }
  if (fingerPresent == nullptr || (scanner != nullptr && !knowsScanner(*scanner))) {
    return kKrydDeviceError;
  }
  if (captureRunning_) {
    return kKrydBusy;
  }
  const auto sinceLoad =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - loadTime_);
  *fingerPresent = !scenario_.scanners.empty() && fingerPresentAt(scenario_.presence, sinceLoad);
  return kKrydSuccess;
}

void Simulator::waitForRunningCapture() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return captureRunning_; });
}

bool Simulator::knowsScanner(const KRYDScanner& scanner) const {
  return std::any_of(scenario_.scanners.begin(), scenario_.scanners.end(),
                     [&scanner](const ScannerEntry& entry) {
                       const KRYDScanner record = toRecord(entry);
                       return record.id == scanner.id &&
                              std::strncmp(record.name, scanner.name, sizeof record.name) == 0;
                     });
}

uint64_t Simulator::nativeWidth() const {
  return images_ ? images_->width(imagesDelivered_ % images_->size()) : scenario_.imageWidth;
}

uint64_t Simulator::nativeHeight() const {
  return images_ ? images_->height(imagesDelivered_ % images_->size()) : scenario_.imageHeight;
}

}  // namespace kryd
