// SPDX-License-Identifier: MIT
#include "glib_loop_thread.h"

#include <glib.h>

#include <condition_variable>

namespace kryd {
namespace {

// The source through which posted work reaches the loop: ready whenever work is pending.
// Work crosses threads only through our own mutex and atomic, never through GLib's locks,
// so that ThreadSanitizer sees every hand-over.
struct WorkSource {
  GSource base;
  GlibLoopThread* owner;
};

}  // namespace

GlibLoopThread::GlibLoopThread()
    : context_(g_main_context_default()), thread_([this] { loop(); }) {}

GlibLoopThread::~GlibLoopThread() {
  post([this] { stopping_ = true; });
  thread_.join();
}

void GlibLoopThread::post(std::function<void()> work) {
  // Once the lock is released the work may run and its caller destroy this object, so
  // nothing of it is touched after that; the global context itself lives on.
  GMainContext* const context = context_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    pending_.store(true, std::memory_order_release);
  }
  g_main_context_wakeup(context);
}

void GlibLoopThread::run(std::function<void()> work) {
  std::mutex mutex;
  std::condition_variable done;
  bool ran = false;
  post([&] {
    work();
    std::lock_guard<std::mutex> lock(mutex);
    ran = true;
    done.notify_one();
  });
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return ran; });
}

int GlibLoopThread::prepare(GSource* source, int* timeout) {
  *timeout = -1;
  return reinterpret_cast<WorkSource*>(source)->owner->pending_.load(std::memory_order_acquire);
}

int GlibLoopThread::check(GSource* source) {
  return reinterpret_cast<WorkSource*>(source)->owner->pending_.load(std::memory_order_acquire);
}

int GlibLoopThread::dispatch(GSource* source, int (*)(void*), void*) {
  reinterpret_cast<WorkSource*>(source)->owner->runQueued();
  return G_SOURCE_CONTINUE;
}

void GlibLoopThread::runQueued() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work.swap(queue_);
    pending_.store(false, std::memory_order_relaxed);
  }
  for (std::function<void()>& item : work) {
    item();
  }
}

void GlibLoopThread::loop() {
  static GSourceFuncs functions = {prepare, check, dispatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&functions, sizeof(WorkSource));
  reinterpret_cast<WorkSource*>(source)->owner = this;
  g_source_set_name(source, "kryd work");
  g_source_attach(source, context_);
  while (!stopping_) {
    g_main_context_iteration(context_, TRUE);
  }
  g_source_destroy(source);
  g_source_unref(source);
}

}  // namespace kryd
