// SPDX-License-Identifier: MIT
// The readers of the libfprint adapter: listing, opening, what each does next, closing.

#include "libfprint_loop.h"

#include <fprint.h>

#include <algorithm>
#include <cstring>

#include "libfprint_mapping.h"

namespace kryd {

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
    const bool known = std::any_of(readers.begin(), readers.end(), [device](const auto& reader) {
      return reader->device == device;
    });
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
    reader->statusHandler =
        g_signal_connect(device, "notify::finger-status", G_CALLBACK(onFingerStatus), reader.get());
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

}  // namespace kryd
