// SPDX-License-Identifier: MIT
#pragma once
/// A thread of ours that iterates GLib's global default main context, where every libfprint
/// call of the library runs.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct _GSource;
struct _GMainContext;

namespace kryd {

/// Iterates the global default main context (never a private thread-default one: libfprint's
/// device listing spins the global one and would wait forever) until destroyed. Other threads
/// hand it work. Only one may exist at a time in a process.
class GlibLoopThread {
 public:
  GlibLoopThread();
  /// Runs the work still queued, then stops and joins the thread.
  ~GlibLoopThread();
  GlibLoopThread(const GlibLoopThread&) = delete;
  GlibLoopThread& operator=(const GlibLoopThread&) = delete;

  /// Queues `work` to run on the loop thread, in the order posted, and returns at once.
  /// Any thread may call it.
  void post(std::function<void()> work);

  /// Runs `work` on the loop thread and returns once it has run. Any thread but the loop's.
  void run(std::function<void()> work);

  /// Whether the caller is the loop thread.
  bool onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop();
  void runQueued();
  static int prepare(_GSource* source, int* timeout);
  static int check(_GSource* source);
  static int dispatch(_GSource* source, int (*callback)(void*), void* data);

  // GLib's global default context, made before the thread starts so that its making is
  // ordered before every wake-up.
  _GMainContext* const context_;
  // Handed over under mutex_; `pending_` lets the loop's source see work without the lock.
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::atomic<bool> pending_{false};
  bool stopping_ = false;  // loop thread only
  std::thread thread_;
};

}  // namespace kryd
