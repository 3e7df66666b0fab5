// SPDX-License-Identifier: MIT
// Presence checks of the libfprint adapter: the finger status of an armed reader, or a short
// capture armed on an idle one that gives way to any capture.

#include <fprint.h>

#include "libfprint_loop.h"
#include "libfprint_mapping.h"

namespace kryd {
namespace {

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

}  // namespace kryd
