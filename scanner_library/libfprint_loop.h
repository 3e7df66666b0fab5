// SPDX-License-Identifier: MIT
#pragma once
// The state of the libfprint adapter that its loop thread owns, shared by the files that
// carry out its parts: readers (libfprint_loop.cpp), captures (libfprint_capture.cpp) and
// presence checks (libfprint_presence.cpp). Everything here is touched on the loop thread
// alone, apart from the arming count that tests wait for.

#include <fprint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "glib_loop_thread.h"
#include "libfprint_adapter.h"

namespace kryd {

using Clock = std::chrono::steady_clock;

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

}  // namespace kryd
