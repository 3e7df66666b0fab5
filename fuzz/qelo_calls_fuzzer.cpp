// SPDX-License-Identifier: MIT
// Sequences of the template library's seven calls with odd arguments: calls
// out of order, null and unknown handles, stale handles after a release,
// sizes out of range, null pointers and short buffers. The library must
// answer each with a result, never touch memory it was not given, and never
// write more than the size it was told.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qelo.h"

namespace {

constexpr int kMaximumCalls = 24;

// An image as a caller passes it: sides from the library's range (64 to 96,
// so that extraction stays quick) with the pixels they need, or sides outside
// it with a buffer the library must not read, or no pixels at all.
struct CallImage {
  std::vector<unsigned char> pixels;
  int32_t width = 0;
  int32_t height = 0;
  const unsigned char* data() const { return pixels.empty() ? nullptr : pixels.data(); }
};

CallImage makeImage(FuzzedDataProvider& input) {
  CallImage image;
  const int32_t kOddSides[] = {-1, 0, 1, 63, 4097, INT32_MIN, INT32_MAX};
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      image.width = input.PickValueInArray(kOddSides);
      image.height = input.ConsumeIntegralInRange<int32_t>(64, 96);
      image.pixels.resize(16);
      return image;
    case 1:
      image.width = input.ConsumeIntegralInRange<int32_t>(64, 96);
      image.height = input.PickValueInArray(kOddSides);
      image.pixels.resize(16);
      return image;
    case 2:
      image.width = input.ConsumeIntegralInRange<int32_t>(64, 96);
      image.height = input.ConsumeIntegralInRange<int32_t>(64, 96);
      return image;  // no pixels
    default:
      break;
  }
  image.width = input.ConsumeIntegralInRange<int32_t>(64, 96);
  image.height = input.ConsumeIntegralInRange<int32_t>(64, 96);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  // Ridges of a period and angle from the input, so that extraction finds some.
  const int period = input.ConsumeIntegralInRange(4, 12);
  const int slope = input.ConsumeIntegralInRange(-3, 3);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const bool ridge = ((x + slope * y) % period + period) % period < period / 2;
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = ridge ? 40 : 210;
    }
  }
  const std::vector<uint8_t> noise = input.ConsumeBytes<uint8_t>(image.pixels.size());
  for (std::size_t index = 0; index < noise.size(); ++index) image.pixels[index] ^= noise[index];
  return image;
}

// A handle the library gave (perhaps released since), none, or one it never gave.
void* pickHandle(FuzzedDataProvider& input, const std::vector<void*>& handles) {
  static int notAHandle;
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return nullptr;
    case 1:
      return &notAHandle;
    case 2:
      return reinterpret_cast<void*>(input.ConsumeIntegral<uintptr_t>());
    default:
      if (handles.empty()) return nullptr;
      return handles[input.ConsumeIntegralInRange<std::size_t>(0, handles.size() - 1)];
  }
}

// The two-call protocol of PS_Enroll and PS_EnrollFinal, with a buffer of
// the size asked for or another one, and a guard byte after it that must
// stay untouched.
template <typename Call>
void fetchTemplate(FuzzedDataProvider& input, Call call) {
  uint32_t size = 0;
  if (input.ConsumeBool()) {
    call(nullptr, nullptr);
    return;
  }
  if (call(nullptr, &size) != 0) return;
  if (input.ConsumeBool()) size = input.ConsumeIntegralInRange<uint32_t>(0, size + 8);
  std::vector<unsigned char> buffer(std::size_t{size} + 1, 0xa5);
  uint32_t given = size;
  call(buffer.data(), &given);
  if (buffer[size] != 0xa5) std::abort();  // written past the size the library was told
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<void*> handles;
  for (int call = 0; call < kMaximumCalls && input.remaining_bytes() > 0; ++call) {
    switch (input.ConsumeIntegralInRange(0, 6)) {
      case 0:
        PS_InitQELO();
        break;
      case 1:
        PS_UninitQELO();
        break;
      case 2: {
        const CallImage image = makeImage(input);
        fetchTemplate(input, [&](unsigned char* buffer, uint32_t* bufferSize) {
          return PS_Enroll(image.data(), image.width, image.height, buffer, bufferSize);
        });
        break;
      }
      case 3: {
        void* handle = nullptr;
        const bool giveHandle = input.ConsumeBool();
        const uint32_t position = input.ConsumeBool() ? input.ConsumeIntegralInRange(0u, 11u)
                                                      : input.ConsumeIntegral<uint32_t>();
        const int32_t count = input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 4)
                                                  : input.ConsumeIntegral<int32_t>();
        if (PS_EnrollInit(giveHandle ? &handle : nullptr, position, count) == 0) {
          handles.push_back(handle);
        }
        break;
      }
      case 4: {
        void* handle = pickHandle(input, handles);
        const CallImage image = makeImage(input);
        PS_EnrollUpdate(handle, image.data(), image.width, image.height);
        break;
      }
      case 5: {
        void* handle = pickHandle(input, handles);
        uint32_t count = 0;
        PS_EnrollGetCount(handle, input.ConsumeBool() ? &count : nullptr);
        break;
      }
      default: {
        void* handle = pickHandle(input, handles);
        fetchTemplate(input, [&](unsigned char* buffer, uint32_t* bufferSize) {
          return PS_EnrollFinal(handle, buffer, bufferSize);
        });
        break;
      }
    }
  }
  PS_UninitQELO();  // the next input starts afresh
  return 0;
}
