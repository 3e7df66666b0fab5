// SPDX-License-Identifier: MIT
// Captures of the libfprint adapter: one request arms its readers under one cancellable,
// with our timeout; retries arm again, the first image wins.

#include <fprint.h>

#include "libfprint_loop.h"
#include "libfprint_mapping.h"

namespace kryd {

void LibfprintAdapter::Loop::beginCapture(std::vector<Reader*> targets, int32_t timeoutMs,
                                          std::function<void(CaptureOutcome)> finished) {
  activeCapture = std::make_unique<CaptureRequest>();
  CaptureRequest& request = *activeCapture;
  request.finished = std::move(finished);
  if (timeoutMs > 0) {
    request.timeoutSource =
        g_timeout_add(static_cast<guint>(timeoutMs), onCaptureTimeout, &request);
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

}  // namespace kryd
