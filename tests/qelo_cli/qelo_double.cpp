// SPDX-License-Identifier: MIT
// A stand-in for the template library whose answers each test scripts, and
// which logs every call with its arguments, so that black-box tests can reach
// every failure path of qelo-cli and check the order of its calls.
//
// QELO_DOUBLE_SCRIPT names a script file, one instruction a line ('#' starts a
// comment):
//   fail NAME K      the K-th call (from 1) of function NAME returns 1
//   template HEX...  the template bytes (default: 0a bb 33)
//   size N|none      the size the size query reports (default: the template's
//                    length); none leaves the size untouched
//   fill-size N      the size the filling call writes back (default: untouched)
//   count N|none     the count PS_EnrollGetCount writes (default: the number of
//                    images taken in); none leaves the count untouched
// QELO_DOUBLE_LOG names a file that gets one line per call, for example
//   PS_Enroll width=3 height=2 pixels=010203040506 buffer=null size=0 -> 0
// A call of PS_Enroll or PS_EnrollFinal whose size pointer differs from that of
// the function's previous call adds " size-variable=other" before the result.
// Pixels are shown as hex, the first 16 bytes only with "..." and an FNV-1a
// hash of all of them for larger images.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qelo.h"

namespace {

struct Script {
  std::map<std::string, std::vector<int>> failingCalls;
  std::vector<unsigned char> templateBytes{0x0a, 0xbb, 0x33};
  bool reportSize = true;
  std::optional<uint32_t> size;
  std::optional<uint32_t> fillSize;
  bool reportCount = true;
  std::optional<uint32_t> count;
};

Script readScript() {
  Script script;
  const char* path = std::getenv("QELO_DOUBLE_SCRIPT");
  if (path == nullptr) {
    return script;
  }
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword;
    if (!(words >> keyword)) {
      continue;
    }
    std::string value;
    if (keyword == "fail") {
      std::string name;
      int call = 0;
      words >> name >> call;
      script.failingCalls[name].push_back(call);
    } else if (keyword == "template") {
      script.templateBytes.clear();
      for (std::string hex; words >> hex;) {
        script.templateBytes.push_back(static_cast<unsigned char>(std::stoul(hex, nullptr, 16)));
      }
    } else if (keyword == "size" && words >> value) {
      script.reportSize = value != "none";
      if (script.reportSize) script.size = static_cast<uint32_t>(std::stoul(value));
    } else if (keyword == "fill-size" && words >> value) {
      script.fillSize = static_cast<uint32_t>(std::stoul(value));
    } else if (keyword == "count" && words >> value) {
      script.reportCount = value != "none";
      if (script.reportCount) script.count = static_cast<uint32_t>(std::stoul(value));
    }
  }
  return script;
}

struct State {
  Script script = readScript();
  std::map<std::string, int> callCounts;
  uint32_t imagesTakenIn = 0;
  int handleTarget = 0;  // its address is the enrollment handle
  // The size pointer of each function's last call.
  std::map<std::string, const uint32_t*> sizeVariables;
};

State& state() {
  static State instance;
  return instance;
}

// Counts the call and tells whether the script makes it fail.
int resultOf(const std::string& name) {
  State& current = state();
  const int call = ++current.callCounts[name];
  const std::vector<int>& failing = current.script.failingCalls[name];
  return std::find(failing.begin(), failing.end(), call) != failing.end() ? 1 : 0;
}

void log(const std::string& line, int result) {
  const char* path = std::getenv("QELO_DOUBLE_LOG");
  if (path == nullptr) {
    return;
  }
  std::ofstream out(path, std::ios::app);
  out << line << " -> " << result << '\n';
}

std::string hex(const unsigned char* bytes, std::size_t length) {
  std::string text;
  char digits[3];
  for (std::size_t index = 0; index < length; ++index) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[index]);
    text += digits;
  }
  return text;
}

std::string describeImage(const unsigned char* pixels, int32_t width, int32_t height) {
  std::ostringstream text;
  text << "width=" << width << " height=" << height << " pixels=";
  if (pixels == nullptr || width <= 0 || height <= 0) {
    text << "null";
    return text.str();
  }
  constexpr std::size_t kShown = 16;
  const std::size_t length = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  text << hex(pixels, std::min(length, kShown));
  if (length > kShown) {
    uint32_t hash = 2166136261u;
    for (std::size_t index = 0; index < length; ++index) {
      hash = (hash ^ pixels[index]) * 16777619u;
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    text << "... fnv=" << digits;
  }
  return text.str();
}

std::string describeBuffer(const unsigned char* buffer, const uint32_t* size) {
  std::string text = "buffer=";
  if (buffer == nullptr) {
    text += "null";
  } else {
    const bool zeros = size != nullptr && std::all_of(buffer, buffer + *size,
                                                      [](unsigned char byte) { return byte == 0; });
    text += zeros ? "zeros" : "dirty";
  }
  text += " size=" + (size == nullptr ? std::string("null") : std::to_string(*size));
  return text;
}

// Tells whether the size pointer of this call differs from the one the same
// function got before: both calls of the size protocol use one variable.
std::string describeSizeVariable(const std::string& name, const uint32_t* size) {
  auto [entry, first] = state().sizeVariables.try_emplace(name, size);
  const bool changed = !first && entry->second != size;
  entry->second = size;
  return changed ? " size-variable=other" : "";
}

std::string describeHandle(const void* handle) {
  return std::string("handle=") + (handle == &state().handleTarget ? "ok" : "wrong");
}

// The two-call size protocol shared by PS_Enroll and PS_EnrollFinal.
void answerTemplate(unsigned char* buffer, uint32_t* size) {
  const Script& script = state().script;
  if (buffer == nullptr) {
    if (script.reportSize) {
      *size = script.size.value_or(static_cast<uint32_t>(script.templateBytes.size()));
    }
    return;
  }
  std::copy_n(script.templateBytes.begin(),
              std::min<std::size_t>(*size, script.templateBytes.size()), buffer);
  if (script.fillSize) {
    *size = *script.fillSize;
  }
}

}  // namespace

extern "C" {

int PS_InitQELO() {
  const int result = resultOf("PS_InitQELO");
  log("PS_InitQELO", result);
  return result;
}

int PS_Enroll(const unsigned char* pixels, int32_t width, int32_t height,
              unsigned char* templateBuffer, uint32_t* templateSize) {
  const int result = resultOf("PS_Enroll");
  log("PS_Enroll " + describeImage(pixels, width, height) + " " +
          describeBuffer(templateBuffer, templateSize) +
          describeSizeVariable("PS_Enroll", templateSize),
      result);
  if (result == 0) {
    answerTemplate(templateBuffer, templateSize);
  }
  return result;
}

int PS_EnrollInit(void** enrollmentHandle, uint32_t fingerPosition, int32_t imageCount) {
  const int result = resultOf("PS_EnrollInit");
  log("PS_EnrollInit position=" + std::to_string(fingerPosition) +
          " count=" + std::to_string(imageCount),
      result);
  if (result == 0) {
    *enrollmentHandle = &state().handleTarget;
  }
  return result;
}

int PS_EnrollUpdate(void* enrollmentHandle, const unsigned char* pixels, int32_t width,
                    int32_t height) {
  const int result = resultOf("PS_EnrollUpdate");
  log("PS_EnrollUpdate " + describeHandle(enrollmentHandle) + " " +
          describeImage(pixels, width, height),
      result);
  if (result == 0) {
    ++state().imagesTakenIn;
  }
  return result;
}

int PS_EnrollGetCount(void* enrollmentHandle, uint32_t* count) {
  const int result = resultOf("PS_EnrollGetCount");
  log("PS_EnrollGetCount " + describeHandle(enrollmentHandle), result);
  const Script& script = state().script;
  if (result == 0 && script.reportCount) {
    *count = script.count.value_or(state().imagesTakenIn);
  }
  return result;
}

int PS_EnrollFinal(void* enrollmentHandle, unsigned char* templateBuffer, uint32_t* templateSize) {
  const int result = resultOf("PS_EnrollFinal");
  log("PS_EnrollFinal " + describeHandle(enrollmentHandle) + " " +
          describeBuffer(templateBuffer, templateSize) +
          describeSizeVariable("PS_EnrollFinal", templateSize),
      result);
  if (result == 0) {
    answerTemplate(templateBuffer, templateSize);
  }
  return result;
}

int PS_UninitQELO() {
  const int result = resultOf("PS_UninitQELO");
  log("PS_UninitQELO", result);
  return result;
}

}  // extern "C"
