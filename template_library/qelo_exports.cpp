// SPDX-License-Identifier: MIT
// The library's C interface. Only these seven functions are visible outside
// the shared library; everything else is built with hidden visibility.
#pragma GCC visibility push(default)
#include "qelo.h"
#pragma GCC visibility pop

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "enrollment.h"
#include "extractor.h"
#include "iso_record.h"

namespace {

// Failure codes; callers only tell 0 from the rest, the values help a debugger.
enum Status : int {
  kSuccess = 0,
  kNotInitialized = 1,
  kBadArgument = 2,
  kBufferTooSmall = 3,
  kUnknownHandle = 4,
  kEnrollmentFull = 5,
  kNoImages = 6,
  kOutOfMemory = 7,
  kInternalError = 8,
};

constexpr uint32_t kMaximumFingerPosition = 10;

// Everything PS_InitQELO sets up. Extraction and fusion run outside the lock,
// so independent calls from several threads proceed in parallel; an
// enrollment guards its own impressions and outlives PS_UninitQELO for a call
// that is still using it.
struct LibraryState {
  std::mutex mutex;
  bool initialized = false;
  std::unordered_map<const void*, std::shared_ptr<qelo::Enrollment>> enrollments;
  // Handles are numbered rather than taken from the enrollment's address: an
  // address comes back for a later enrollment once PS_UninitQELO has freed the
  // first, and a caller's stale handle would then reach a stranger's images.
  std::uintptr_t lastHandle = 0;
  // The last single-image record with the image it came from. Callers ask for
  // the size and then for the bytes of the same image, so the second call takes
  // the record from here instead of extracting again.
  struct {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> record;
  } lastTemplate;
};

LibraryState& library() {
  static LibraryState state;
  return state;
}

bool isInitialized() {
  std::lock_guard<std::mutex> lock(library().mutex);
  return library().initialized;
}

// The enrollment behind a handle, or null for a handle this library did not
// hand out (or freed at PS_UninitQELO). The caller holds the mutex.
std::shared_ptr<qelo::Enrollment> findEnrollment(const void* handle) {
  LibraryState& state = library();
  if (!state.initialized) return nullptr;
  auto found = state.enrollments.find(handle);
  return found == state.enrollments.end() ? nullptr : found->second;
}

// The enrollment behind `handle` into `enrollment`; kNotInitialized outside
// PS_InitQELO ... PS_UninitQELO, kUnknownHandle for a handle this library did
// not hand out.
int lookUpEnrollment(const void* handle, std::shared_ptr<qelo::Enrollment>& enrollment) {
  std::lock_guard<std::mutex> lock(library().mutex);
  if (!library().initialized) return kNotInitialized;
  enrollment = findEnrollment(handle);
  return enrollment == nullptr ? kUnknownHandle : kSuccess;
}

// The two-call protocol: with a null buffer only the length is written.
int deliverTemplate(const std::vector<uint8_t>& record, unsigned char* buffer, uint32_t* size) {
  if (size == nullptr) return kBadArgument;
  const auto length = static_cast<uint32_t>(record.size());
  if (buffer == nullptr) {
    *size = length;
    return kSuccess;
  }
  if (*size < length) return kBufferTooSmall;
  std::memcpy(buffer, record.data(), record.size());
  *size = length;
  return kSuccess;
}

// Runs `body`, turning every exception into a failure code: nothing may
// unwind into a C caller.
template <typename Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

}  // namespace

extern "C" {

int PS_InitQELO() {
  return guarded([]() -> int {
    std::lock_guard<std::mutex> lock(library().mutex);
    library().initialized = true;
    return kSuccess;
  });
}

int PS_UninitQELO() {
  return guarded([]() -> int {
    std::lock_guard<std::mutex> lock(library().mutex);
    LibraryState& state = library();
    if (!state.initialized) return kNotInitialized;
    state.enrollments.clear();
    state.lastTemplate = {};
    state.initialized = false;
    return kSuccess;
  });
}

int PS_Enroll(const unsigned char* pixels, int32_t width, int32_t height,
              unsigned char* templateBuffer, uint32_t* templateSize) {
  return guarded([&]() -> int {
    if (!isInitialized()) return kNotInitialized;
    if (templateSize == nullptr || !qelo::isAcceptableImage(pixels, width, height)) {
      return kBadArgument;
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    {
      std::lock_guard<std::mutex> lock(library().mutex);
      const auto& last = library().lastTemplate;
      if (last.width == width && last.height == height && last.pixels.size() == pixelCount &&
          std::memcmp(last.pixels.data(), pixels, pixelCount) == 0) {
        return deliverTemplate(last.record, templateBuffer, templateSize);
      }
    }
    std::vector<uint8_t> record = qelo::writeIsoRecord(qelo::extractMinutiae(pixels, width, height));
    const int status = deliverTemplate(record, templateBuffer, templateSize);
    std::lock_guard<std::mutex> lock(library().mutex);
    if (library().initialized) {
      auto& last = library().lastTemplate;
      last.width = width;
      last.height = height;
      last.pixels.assign(pixels, pixels + pixelCount);
      last.record = std::move(record);
    }
    return status;
  });
}

int PS_EnrollInit(void** enrollmentHandle, uint32_t fingerPosition, int32_t imageCount) {
  return guarded([&]() -> int {
    if (enrollmentHandle == nullptr || fingerPosition > kMaximumFingerPosition || imageCount < 1) {
      return kBadArgument;
    }
    auto enrollment = std::make_shared<qelo::Enrollment>(static_cast<uint8_t>(fingerPosition),
                                                         static_cast<uint32_t>(imageCount));
    std::lock_guard<std::mutex> lock(library().mutex);
    LibraryState& state = library();
    if (!state.initialized) return kNotInitialized;
    void* handle = reinterpret_cast<void*>(++state.lastHandle);
    state.enrollments.emplace(handle, std::move(enrollment));
    *enrollmentHandle = handle;
    return kSuccess;
  });
}

int PS_EnrollUpdate(void* enrollmentHandle, const unsigned char* pixels, int32_t width,
                    int32_t height) {
  return guarded([&]() -> int {
    std::shared_ptr<qelo::Enrollment> enrollment;
    const int status = lookUpEnrollment(enrollmentHandle, enrollment);
    if (status != kSuccess) return status;
    if (!qelo::isAcceptableImage(pixels, width, height)) return kBadArgument;
    qelo::Extraction extraction = qelo::extractMinutiaeAndField(pixels, width, height);
    // The library may have been released while the image was processed, so
    // the handle is looked up again.
    {
      std::lock_guard<std::mutex> lock(library().mutex);
      enrollment = findEnrollment(enrollmentHandle);
    }
    if (enrollment == nullptr) return kUnknownHandle;
    return enrollment->add(std::move(extraction.view), std::move(extraction.field))
               ? kSuccess
               : kEnrollmentFull;
  });
}

int PS_EnrollGetCount(void* enrollmentHandle, uint32_t* count) {
  return guarded([&]() -> int {
    if (count == nullptr) return kBadArgument;
    std::shared_ptr<qelo::Enrollment> enrollment;
    const int status = lookUpEnrollment(enrollmentHandle, enrollment);
    if (status != kSuccess) return status;
    *count = enrollment->count();
    return kSuccess;
  });
}

int PS_EnrollFinal(void* enrollmentHandle, unsigned char* templateBuffer, uint32_t* templateSize) {
  return guarded([&]() -> int {
    if (templateSize == nullptr) return kBadArgument;
    std::shared_ptr<qelo::Enrollment> enrollment;
    const int status = lookUpEnrollment(enrollmentHandle, enrollment);
    if (status != kSuccess) return status;
    // Fusion compares every pair of impressions: other threads' calls need not wait for it.
    const std::optional<qelo::FingerView> view = enrollment->result();
    if (!view) return kNoImages;
    return deliverTemplate(qelo::writeIsoRecord(*view), templateBuffer, templateSize);
  });
}

}  // extern "C"
