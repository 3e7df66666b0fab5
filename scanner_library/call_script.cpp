// SPDX-License-Identifier: MIT
#include "call_script.h"

namespace kryd {
namespace {

constexpr std::array<std::string_view, kFunctionCount> kFunctionNames = {
    "listScanners",        "listAdapters", "getFingerprint",
    "getFirstFingerprint", "cancelScan",   "isFingerOnScanner"};

}  // namespace

std::string_view functionName(Function function) {
  return kFunctionNames[static_cast<std::size_t>(function)];
}

std::optional<Function> functionFromName(std::string_view name) {
  for (std::size_t index = 0; index < kFunctionNames.size(); ++index) {
    if (kFunctionNames[index] == name) {
      return static_cast<Function>(index);
    }
  }
  return std::nullopt;
}

std::optional<CallEffects> CallScript::effectsFor(Function function, uint64_t callNumber) const {
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->function == function && callNumber >= rule->first &&
        (!rule->last || callNumber <= *rule->last)) {
      return rule->effects;
    }
  }
  return std::nullopt;
}

}  // namespace kryd
