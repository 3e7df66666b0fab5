// SPDX-License-Identifier: MIT
#include "fake_scanner_api.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex fakeMutex;
FakeLibrary fake;
size_t listScannersCalls = 0;
size_t listAdaptersCalls = 0;
size_t captureCalls = 0;
size_t presenceCalls = 0;
// The variables of the last first call, which the second call must reuse.
const uint64_t* lastListCount = nullptr;
const uint64_t* lastSizeWidth = nullptr;
const uint64_t* lastSizeHeight = nullptr;

void noteFault(const std::string& fault) { fake.protocolFaults.push_back(fault); }

bool allZero(const void* data, uint64_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; });
}

// Checks the two-call protocol of a list function: a null array with a count of 0,
// then an array of `count` cleared entries with the same count variable.
void checkListCall(const char* who, const void* entries, uint64_t entrySize,
                   const uint64_t* count) {
  if (entries == nullptr) {
    if (*count != 0) noteFault(std::string(who) + ": count not 0 at the size call");
  } else {
    if (count != lastListCount) noteFault(std::string(who) + ": another count variable");
    if (!allZero(entries, *count * entrySize)) noteFault(std::string(who) + ": array not cleared");
  }
  lastListCount = count;
}

template <typename Answer>
Answer nextAnswer(const std::vector<Answer>& answers, size_t& calls, Answer fallback) {
  if (answers.empty()) return fallback;
  return answers[std::min(calls++, answers.size() - 1)];
}

std::string sizeText(const uint64_t* width, const uint64_t* height) {
  return std::to_string(*width) + "x" + std::to_string(*height);
}

int32_t capture(const std::string& who, uint8_t* image, uint64_t* width, uint64_t* height,
                int32_t timeoutMs) {
  if (image != nullptr) {
    std::function<void()> beforeCapture;
    {
      std::lock_guard<std::mutex> lock(fakeMutex);
      beforeCapture = fake.beforeCapture;
    }
    if (beforeCapture) beforeCapture();
  }
  std::lock_guard<std::mutex> lock(fakeMutex);
  if (image == nullptr) {
    lastSizeWidth = width;
    lastSizeHeight = height;
  } else {
    const std::string function = who.substr(0, who.find('('));
    if (width != lastSizeWidth || height != lastSizeHeight) {
      noteFault(function + ": another width or height variable");
    }
    if (!allZero(image, *width * *height)) noteFault(function + ": buffer not zero-filled");
  }
  fake.calls.push_back(who + (image ? "buffer" : "null") + ", " + sizeText(width, height) + ", " +
                       std::to_string(timeoutMs) + ")");
  const CaptureAnswer answer = nextAnswer(fake.captureAnswers, captureCalls, {0, 0, 0});
  if (image != nullptr) {
    // Fills no more than the buffer the caller made.
    const uint64_t size = std::min(*width * *height, answer.width * answer.height);
    std::fill(image, image + size, uint8_t{0x80});
  }
  *width = answer.width;
  *height = answer.height;
  return answer.code;
}

int32_t fakeListScanners(KRYDScanner* scanners, uint64_t* count) {
  std::lock_guard<std::mutex> lock(fakeMutex);
  fake.calls.push_back(std::string("listScanners(") + (scanners ? "array" : "null") + ", " +
                       std::to_string(*count) + ")");
  checkListCall("listScanners", scanners, sizeof(KRYDScanner), count);
  const ListAnswer answer =
      nextAnswer(fake.listScannersAnswers, listScannersCalls, {0, fake.scanners.size()});
  if (scanners != nullptr) {
    std::copy_n(fake.scanners.begin(), std::min<uint64_t>(*count, fake.scanners.size()), scanners);
  }
  *count = answer.count;
  return answer.code;
}

int32_t fakeListAdapters(bool allKnown, const char** adapters, uint64_t* count) {
  std::lock_guard<std::mutex> lock(fakeMutex);
  fake.calls.push_back(std::string("listAdapters(") + (allKnown ? "all" : "loaded") + ", " +
                       (adapters ? "array" : "null") + ", " + std::to_string(*count) + ")");
  checkListCall("listAdapters", adapters, sizeof(const char*), count);
  const ListAnswer answer =
      nextAnswer(fake.listAdaptersAnswers, listAdaptersCalls, {0, fake.adapters.size()});
  if (adapters != nullptr) {
    std::copy_n(fake.adapters.begin(), std::min<uint64_t>(*count, fake.adapters.size()), adapters);
  }
  *count = answer.count;
  return answer.code;
}

int32_t fakeGetFingerprint(KRYDScanner scanner, uint8_t* image, uint64_t* width, uint64_t* height,
                           int32_t timeoutMs) {
  return capture("getFingerprint(" + std::to_string(scanner.id) + ", ", image, width, height,
                 timeoutMs);
}

int32_t fakeGetFirstFingerprint(uint8_t* image, uint64_t* width, uint64_t* height,
                                int32_t timeoutMs) {
  return capture("getFirstFingerprint(", image, width, height, timeoutMs);
}

void fakeCancelScan() {
  std::lock_guard<std::mutex> lock(fakeMutex);
  fake.calls.push_back("cancelScan()");
}

int32_t fakeIsFingerOnScanner(const KRYDScanner* scanner, bool* fingerPresent) {
  std::lock_guard<std::mutex> lock(fakeMutex);
  fake.calls.push_back("isFingerOnScanner(" +
                       (scanner ? std::to_string(scanner->id) : std::string("any")) + ")");
  if (*fingerPresent) noteFault("isFingerOnScanner: answer not set to false");
  const PresenceAnswer answer = nextAnswer(fake.presenceAnswers, presenceCalls, {0, false});
  if (answer.code == 0) *fingerPresent = answer.fingerPresent;
  return answer.code;
}

}  // namespace

FakeLibrary& resetFakeLibrary() {
  std::lock_guard<std::mutex> lock(fakeMutex);
  fake = FakeLibrary{};
  listScannersCalls = listAdaptersCalls = captureCalls = presenceCalls = 0;
  lastListCount = lastSizeWidth = lastSizeHeight = nullptr;
  return fake;
}

std::vector<std::string> fakeCalls() {
  std::lock_guard<std::mutex> lock(fakeMutex);
  return fake.calls;
}

std::vector<std::string> fakeProtocolFaults() {
  std::lock_guard<std::mutex> lock(fakeMutex);
  return fake.protocolFaults;
}

ScannerApi fakeScannerApi() {
  ScannerApi api;
  api.listScanners = fakeListScanners;
  api.getFingerprint = fakeGetFingerprint;
  api.getFirstFingerprint = fakeGetFirstFingerprint;
  api.cancelScan = fakeCancelScan;
  api.listAdapters = fakeListAdapters;
  api.isFingerOnScanner = fakeIsFingerOnScanner;
  return api;
}

KRYDScanner makeScanner(const std::string& name, int32_t id) {
  KRYDScanner scanner{};
  std::memcpy(scanner.name, name.data(), std::min(name.size(), sizeof scanner.name));
  scanner.id = id;
  return scanner;
}
