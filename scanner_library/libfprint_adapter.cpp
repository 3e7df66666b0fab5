#include "libfprint_adapter.h"

#include <fprint.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "glib_log.h"
#include "glib_loop_thread.h"
#include "libfprint_mapping.h"

namespace kryd {
namespace {

using Clock = std::chrono::steady_clock;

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

struct CaptureOutcome {
  int32_t code = kKrydDeviceError;
  std::vector<uint8_t> pixels;
  uint64_t width = 0;
  uint64_t height = 0;
};

struct PresenceOutcome {
  int32_t code = kKrydSuccess;
  bool present = false;
};

// One capture call: every reader it armed shares its cancellable.
struct CaptureRequest {
  GCancellable* cancellable = g_cancellable_new();
  guint timeoutSource = 0;
  bool timedOut = false;
  bool cancelledByUser = false;
  int readersInvolved = 0;
  int32_t failure = kKrydSuccess;
  bool haveImage = false;
  CaptureOutcome outcome;
  std::function<void(CaptureOutcome)> finished;
};

// One presence call over one or more readers.
struct PresenceCall {
  int remaining = 0;
  bool present = false;
  int32_t failure = kKrydSuccess;
  std::function<void(PresenceOutcome)> finished;
};

// A short capture armed on an idle reader to read its finger status.
struct ReaderProbe {
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool sawFinger = false;
  int32_t failure = kKrydSuccess;
  std::vector<std::shared_ptr<PresenceCall>> waiting;
};

struct Reader {
  LibfprintAdapter::Loop* loop = nullptr;
  FpDevice* device = nullptr;  // a reference of ours
  KRYDScanner record{};
  std::string driver;
  bool swipe = false;
  bool open = false;
  bool removed = false;
  bool operationRunning = false;  // an open or a capture of libfprint is under way
  gulong statusHandler = 0;
  CaptureRequest* capture = nullptr;
  std::unique_ptr<ReaderProbe> probe;
  std::optional<Clock::time_point> lastProbeEnd;
  bool lastProbeAnswer = false;
  std::vector<std::function<void(bool)>> openWaiting;
};

void answer(PresenceCall& call, bool present, int32_t failure) {
  call.present = call.present || present;
  if (failure != kKrydSuccess && call.failure == kKrydSuccess) {
    call.failure = failure;
  }
  if (--call.remaining == 0) {
    // A finger on any reader answers the call, even where another reader failed.
    call.finished(call.present || call.failure == kKrydSuccess
                      ? PresenceOutcome{kKrydSuccess, call.present}
                      : PresenceOutcome{call.failure, false});
  }
}

}  // namespace

// Everything the loop thread owns. Members below `thread` are touched on it alone.
struct LibfprintAdapter::Loop {
  explicit Loop(LibfprintOptions chosen) : options(chosen) {}

  const LibfprintOptions options;
  // Lets waitForArmedCapture see arming from another thread.
  std::mutex armedMutex;
  std::condition_variable armedChanged;
  bool captureArmed = false;
  uint64_t armings = 0;

  GlibLoopThread thread;
  FpContext* context = nullptr;
  std::vector<std::unique_ptr<Reader>> readers;
  int32_t nextId = 0;
  std::unique_ptr<CaptureRequest> activeCapture;
  std::deque<std::string> adapterNames;  // stable storage for listAdapters
  std::vector<const char*> loadedNames;
  std::vector<const char*> knownNames;
  std::function<void()> shutdownDone;

  void start();
  void refresh();
  std::vector<Reader*> present();
  Reader* find(const KRYDScanner& scanner);
  void openAll(std::function<void()> done);
  void advance(Reader& reader);
  void startOpen(Reader& reader);
  void startClose(Reader& reader);
  void opened(Reader& reader, bool success);
  void arm(Reader& reader, GCancellable* cancellable, GAsyncReadyCallback callback);
  void beginCapture(std::vector<Reader*> targets, int32_t timeoutMs,
                    std::function<void(CaptureOutcome)> finished);
  void captured(Reader& reader, FpImage* image, GError* error);
  void detachCapture(Reader& reader);
  void finishCapture();
  void cancelCapture();
  void checkPresence(std::vector<Reader*> targets, std::function<void(PresenceOutcome)> finished);
  void probed(Reader& reader, FpImage* image, GError* error);
  void endProbe(Reader& reader);
  void beginShutdown(std::function<void()> done);
  void continueShutdown();
  const char* storeName(const std::string& name);

  static void onOpened(GObject* device, GAsyncResult* result, gpointer data);
  static void onClosed(GObject* device, GAsyncResult* result, gpointer data);
  static void onCaptured(GObject* device, GAsyncResult* result, gpointer data);
  static void onProbed(GObject* device, GAsyncResult* result, gpointer data);
  static void onFingerStatus(GObject* device, GParamSpec* property, gpointer data);
  static gboolean onCaptureTimeout(gpointer data);
  static gboolean onProbeTimeout(gpointer data);
};

void LibfprintAdapter::Loop::start() {
  context = fp_context_new();
  // The first call lists the devices, spinning the global default main context meanwhile.
  fp_context_get_devices(context);
  refresh();
}

void LibfprintAdapter::Loop::refresh() {
  GPtrArray* devices = fp_context_get_devices(context);
  for (const std::unique_ptr<Reader>& reader : readers) {
    bool listed = false;
    for (guint index = 0; index < devices->len; ++index) {
      listed = listed || g_ptr_array_index(devices, index) == reader->device;
    }
    reader->removed = reader->removed || !listed;
  }
  // Readers gone and idle are forgotten; their ids are never given again.
  readers.erase(std::remove_if(readers.begin(), readers.end(),
                               [](const std::unique_ptr<Reader>& reader) {
                                 const bool forget = reader->removed && !reader->operationRunning &&
                                                     !reader->capture && !reader->probe;
                                 if (forget) {
                                   g_signal_handler_disconnect(reader->device,
                                                               reader->statusHandler);
                                   g_object_unref(reader->device);
                                 }
                                 return forget;
                               }),
                readers.end());
  for (guint index = 0; index < devices->len; ++index) {
    auto* device = static_cast<FpDevice*>(g_ptr_array_index(devices, index));
    const bool known = std::any_of(readers.begin(), readers.end(),
                                   [device](const auto& reader) { return reader->device == device; });
    // Match-on-chip devices keep their images to themselves: they are not scanners here.
    if (known || !fp_device_has_feature(device, FP_DEVICE_FEATURE_CAPTURE)) {
      continue;
    }
    auto reader = std::make_unique<Reader>();
    reader->loop = this;
    reader->device = FP_DEVICE(g_object_ref(device));
    reader->record = readerRecord(fp_device_get_name(device), options.firstId + nextId++);
    reader->driver = fp_device_get_driver(device);
    reader->swipe = fp_device_get_scan_type(device) == FP_SCAN_TYPE_SWIPE;
    reader->open = fp_device_is_open(device);
    reader->statusHandler = g_signal_connect(device, "notify::finger-status",
                                             G_CALLBACK(onFingerStatus), reader.get());
    readers.push_back(std::move(reader));
  }
}

std::vector<Reader*> LibfprintAdapter::Loop::present() {
  refresh();
  std::vector<Reader*> found;
  for (const std::unique_ptr<Reader>& reader : readers) {
    if (!reader->removed) {
      found.push_back(reader.get());
    }
  }
  return found;
}

Reader* LibfprintAdapter::Loop::find(const KRYDScanner& scanner) {
  for (Reader* reader : present()) {
    if (reader->record.id == scanner.id &&
        std::strncmp(reader->record.name, scanner.name, sizeof scanner.name) == 0) {
      return reader;
    }
  }
  return nullptr;
}

void LibfprintAdapter::Loop::openAll(std::function<void()> done) {
  auto remaining = std::make_shared<int>(1);
  auto oneDone = [remaining, done](bool) {
    if (--*remaining == 0) {
      done();
    }
  };
  for (Reader* reader : present()) {
    if (!reader->open) {
      ++*remaining;
      reader->openWaiting.push_back(oneDone);
      advance(*reader);
    }
  }
  oneDone(true);
}

// Starts whatever the reader should do next, once it has no libfprint call under way: an
// open, the capture waiting for it, or a presence probe. Captures come before probes.
void LibfprintAdapter::Loop::advance(Reader& reader) {
  if (reader.operationRunning) {
    return;
  }
  if (reader.capture && g_cancellable_is_cancelled(reader.capture->cancellable)) {
    detachCapture(reader);
  }
  if (reader.probe && (reader.capture || g_cancellable_is_cancelled(reader.probe->cancellable))) {
    endProbe(reader);
  }
  if (reader.removed) {
    if (reader.capture) {
      reader.capture->failure = kKrydDeviceError;
      detachCapture(reader);
    }
    if (reader.probe) {
      reader.probe->failure = kKrydDeviceError;
      endProbe(reader);
    }
    opened(reader, false);
    if (reader.open) {
      // libfprint forgets a removed device only once it is closed.
      startClose(reader);
      return;
    }
  }
  const bool wanted = reader.capture || reader.probe || !reader.openWaiting.empty();
  if (!wanted) {
    continueShutdown();
    return;
  }
  if (!reader.open) {
    startOpen(reader);
  } else if (reader.capture) {
    arm(reader, reader.capture->cancellable, onCaptured);
    std::lock_guard<std::mutex> lock(armedMutex);
    captureArmed = true;
    ++armings;
    armedChanged.notify_all();
  } else if (reader.probe) {
    arm(reader, reader.probe->cancellable, onProbed);
  } else {
    opened(reader, true);
  }
}

void LibfprintAdapter::Loop::startClose(Reader& reader) {
  reader.operationRunning = true;
  fp_device_close(reader.device, nullptr, onClosed, &reader);
}

void LibfprintAdapter::Loop::onClosed(GObject* device, GAsyncResult* result, gpointer data) {
  Reader& reader = *static_cast<Reader*>(data);
  fp_device_close_finish(FP_DEVICE(device), result, nullptr);
  reader.operationRunning = false;
  reader.open = false;
  reader.loop->advance(reader);
}

void LibfprintAdapter::Loop::startOpen(Reader& reader) {
  reader.operationRunning = true;
  fp_device_open(reader.device, nullptr, onOpened, &reader);
}

// Tells those waiting for the reader to open how it went.
void LibfprintAdapter::Loop::opened(Reader& reader, bool success) {
  std::vector<std::function<void(bool)>> waiting;
  waiting.swap(reader.openWaiting);
  for (const auto& waiter : waiting) {
    waiter(success);
  }
}

void LibfprintAdapter::Loop::onOpened(GObject* device, GAsyncResult* result, gpointer data) {
  Reader& reader = *static_cast<Reader*>(data);
  GError* error = nullptr;
  reader.operationRunning = false;
  reader.open = fp_device_open_finish(FP_DEVICE(device), result, &error) ||
                fp_device_is_open(FP_DEVICE(device));
  if (!reader.open) {
    // Without an open reader nothing waiting for it can go on; the next call tries again.
    if (error != nullptr && classifyCaptureError(error) == CaptureFailure::Removed) {
      reader.removed = true;
    }
    if (reader.capture) {
      reader.capture->failure = kKrydDeviceError;
      reader.loop->detachCapture(reader);
    }
    if (reader.probe) {
      reader.probe->failure = kKrydDeviceError;
      reader.loop->endProbe(reader);
    }
  }
  g_clear_error(&error);
  reader.loop->opened(reader, reader.open);
  reader.loop->advance(reader);
}

void LibfprintAdapter::Loop::arm(Reader& reader, GCancellable* cancellable,
                                 GAsyncReadyCallback callback) {
  reader.operationRunning = true;
  // Image devices only capture when told to wait for the finger.
  fp_device_capture(reader.device, TRUE, cancellable, callback, &reader);
}

void LibfprintAdapter::Loop::beginCapture(std::vector<Reader*> targets, int32_t timeoutMs,
                                          std::function<void(CaptureOutcome)> finished) {
  activeCapture = std::make_unique<CaptureRequest>();
  CaptureRequest& request = *activeCapture;
  request.finished = std::move(finished);
  if (timeoutMs > 0) {
    request.timeoutSource = g_timeout_add(static_cast<guint>(timeoutMs), onCaptureTimeout, &request);
  }
  request.readersInvolved = static_cast<int>(targets.size());
  for (Reader* reader : targets) {
    reader->capture = &request;
    if (reader->probe) {
      // A presence probe gives way at once; the capture is armed when it has ended.
      g_cancellable_cancel(reader->probe->cancellable);
    }
  }
  for (Reader* reader : targets) {
    advance(*reader);
  }
}

gboolean LibfprintAdapter::Loop::onCaptureTimeout(gpointer data) {
  auto& request = *static_cast<CaptureRequest*>(data);
  request.timeoutSource = 0;
  request.timedOut = true;
  g_cancellable_cancel(request.cancellable);
  return G_SOURCE_REMOVE;
}

void LibfprintAdapter::Loop::onCaptured(GObject* device, GAsyncResult* result, gpointer data) {
  Reader& reader = *static_cast<Reader*>(data);
  GError* error = nullptr;
  FpImage* image = fp_device_capture_finish(FP_DEVICE(device), result, &error);
  reader.loop->captured(reader, image, error);
  g_clear_error(&error);
  if (image != nullptr) {
    g_object_unref(image);
  }
}

void LibfprintAdapter::Loop::captured(Reader& reader, FpImage* image, GError* error) {
  reader.operationRunning = false;
  CaptureRequest& request = *reader.capture;
  if (image != nullptr) {
    if (!request.haveImage) {
      gsize length = 0;
      const guchar* data = fp_image_get_data(image, &length);
      request.outcome.width = fp_image_get_width(image);
      request.outcome.height = fp_image_get_height(image);
      if (length >= request.outcome.width * request.outcome.height) {
        request.outcome.pixels.assign(data, data + request.outcome.width * request.outcome.height);
        request.haveImage = true;
      } else {
        request.failure = kKrydDeviceError;
      }
    }
    // The first image wins; the other readers stop.
    g_cancellable_cancel(request.cancellable);
    detachCapture(reader);
  } else {
    switch (classifyCaptureError(error)) {
      case CaptureFailure::Retry:
        // Left attached: advance arms the reader again, unless the deadline has passed.
        break;
      case CaptureFailure::Cancelled:
        detachCapture(reader);
        break;
      case CaptureFailure::Busy:
        request.failure = request.failure != kKrydSuccess ? request.failure : kKrydBusy;
        detachCapture(reader);
        break;
      case CaptureFailure::Removed:
        reader.removed = true;
        [[fallthrough]];
      case CaptureFailure::Device:
        request.failure = kKrydDeviceError;
        detachCapture(reader);
        break;
    }
  }
  advance(reader);
}

void LibfprintAdapter::Loop::detachCapture(Reader& reader) {
  CaptureRequest* request = reader.capture;
  reader.capture = nullptr;
  if (--request->readersInvolved == 0) {
    finishCapture();
  }
}

void LibfprintAdapter::Loop::finishCapture() {
  std::unique_ptr<CaptureRequest> request = std::move(activeCapture);
  {
    std::lock_guard<std::mutex> lock(armedMutex);
    captureArmed = false;
  }
  if (request->timeoutSource != 0) {
    g_source_remove(request->timeoutSource);
  }
  g_object_unref(request->cancellable);
  CaptureOutcome outcome = std::move(request->outcome);
  outcome.code = request->haveImage                 ? kKrydSuccess
                 : request->cancelledByUser         ? kKrydCancelled
                 : request->timedOut                ? kKrydTimeout
                 : request->failure != kKrydSuccess ? request->failure
                                                    : kKrydDeviceError;
  if (outcome.code != kKrydSuccess) {
    outcome.pixels.clear();
  }
  request->finished(std::move(outcome));
}

void LibfprintAdapter::Loop::cancelCapture() {
  if (activeCapture) {
    activeCapture->cancelledByUser = true;
    g_cancellable_cancel(activeCapture->cancellable);
  }
}

void LibfprintAdapter::Loop::checkPresence(std::vector<Reader*> targets,
                                           std::function<void(PresenceOutcome)> finished) {
  auto call = std::make_shared<PresenceCall>();
  call->remaining = static_cast<int>(targets.size()) + 1;
  call->finished = std::move(finished);
  const Clock::time_point now = Clock::now();
  for (Reader* reader : targets) {
    if (reader->capture) {
      // A capture has the reader armed: its finger status is current.
      answer(*call, (fp_device_get_finger_status(reader->device) & FP_FINGER_STATUS_PRESENT) != 0,
             kKrydSuccess);
    } else if (reader->probe) {
      reader->probe->waiting.push_back(call);
    } else if (reader->lastProbeEnd && now - *reader->lastProbeEnd < options.presenceReuse) {
      answer(*call, reader->lastProbeAnswer, kKrydSuccess);
    } else {
      reader->probe = std::make_unique<ReaderProbe>();
      reader->probe->waiting.push_back(call);
      reader->probe->timer = g_timeout_add(static_cast<guint>(options.presenceProbe.count()),
                                           onProbeTimeout, reader->probe.get());
      advance(*reader);
    }
  }
  answer(*call, false, kKrydSuccess);
}

gboolean LibfprintAdapter::Loop::onProbeTimeout(gpointer data) {
  auto& probe = *static_cast<ReaderProbe*>(data);
  probe.timer = 0;
  g_cancellable_cancel(probe.cancellable);
  return G_SOURCE_REMOVE;
}

void LibfprintAdapter::Loop::onProbed(GObject* device, GAsyncResult* result, gpointer data) {
  Reader& reader = *static_cast<Reader*>(data);
  GError* error = nullptr;
  FpImage* image = fp_device_capture_finish(FP_DEVICE(device), result, &error);
  reader.loop->probed(reader, image, error);
  g_clear_error(&error);
  if (image != nullptr) {
    g_object_unref(image);
  }
}

void LibfprintAdapter::Loop::probed(Reader& reader, FpImage* image, GError* error) {
  reader.operationRunning = false;
  ReaderProbe& probe = *reader.probe;
  if (image != nullptr) {
    probe.sawFinger = true;
  } else {
    switch (classifyCaptureError(error)) {
      case CaptureFailure::Retry:
        // The reader saw a finger, only not well enough for an image.
        probe.sawFinger = true;
        break;
      case CaptureFailure::Cancelled:
        break;
      case CaptureFailure::Busy:
        probe.failure = kKrydBusy;
        break;
      case CaptureFailure::Removed:
        reader.removed = true;
        [[fallthrough]];
      case CaptureFailure::Device:
        probe.failure = kKrydDeviceError;
        break;
    }
  }
  endProbe(reader);
  advance(reader);
}

void LibfprintAdapter::Loop::onFingerStatus(GObject* device, GParamSpec*, gpointer data) {
  Reader& reader = *static_cast<Reader*>(data);
  if (reader.probe &&
      (fp_device_get_finger_status(FP_DEVICE(device)) & FP_FINGER_STATUS_PRESENT) != 0) {
    reader.probe->sawFinger = true;
  }
}

void LibfprintAdapter::Loop::endProbe(Reader& reader) {
  std::unique_ptr<ReaderProbe> probe = std::move(reader.probe);
  if (probe->timer != 0) {
    g_source_remove(probe->timer);
  }
  g_cancellable_cancel(probe->cancellable);
  g_object_unref(probe->cancellable);
  if (probe->failure == kKrydSuccess) {
    reader.lastProbeEnd = Clock::now();
    reader.lastProbeAnswer = probe->sawFinger;
  }
  for (const std::shared_ptr<PresenceCall>& call : probe->waiting) {
    answer(*call, probe->sawFinger, probe->failure);
  }
}

void LibfprintAdapter::Loop::beginShutdown(std::function<void()> done) {
  shutdownDone = std::move(done);
  cancelCapture();
  for (const std::unique_ptr<Reader>& reader : readers) {
    if (reader->probe) {
      g_cancellable_cancel(reader->probe->cancellable);
    }
  }
  continueShutdown();
}

// Once nothing runs any more, closes the open readers and lets the adapter go.
void LibfprintAdapter::Loop::continueShutdown() {
  if (!shutdownDone || activeCapture) {
    return;
  }
  for (const std::unique_ptr<Reader>& reader : readers) {
    if (reader->operationRunning || reader->probe) {
      return;
    }
  }
  std::function<void()> done = std::move(shutdownDone);
  shutdownDone = nullptr;
  auto remaining = std::make_shared<int>(1);
  auto oneClosed = [this, remaining, done] {
    if (--*remaining == 0) {
      for (const std::unique_ptr<Reader>& reader : readers) {
        g_signal_handler_disconnect(reader->device, reader->statusHandler);
        g_object_unref(reader->device);
      }
      readers.clear();
      g_clear_object(&context);
      done();
    }
  };
  for (const std::unique_ptr<Reader>& reader : readers) {
    if (reader->open && !reader->removed) {
      ++*remaining;
      auto* pending = new std::function<void()>(oneClosed);
      fp_device_close(
          reader->device, nullptr,
          [](GObject* device, GAsyncResult* result, gpointer data) {
            auto* then = static_cast<std::function<void()>*>(data);
            fp_device_close_finish(FP_DEVICE(device), result, nullptr);
            (*then)();
            delete then;
          },
          pending);
    }
  }
  oneClosed();
}

const char* LibfprintAdapter::Loop::storeName(const std::string& name) {
  for (const std::string& stored : adapterNames) {
    if (stored == name) {
      return stored.c_str();
    }
  }
  adapterNames.push_back(name);
  return adapterNames.back().c_str();
}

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
