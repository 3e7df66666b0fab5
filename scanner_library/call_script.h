// SPDX-License-Identifier: MIT
#pragma once
/// Scripted outcomes of the library's calls: which call of which function behaves how.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kryd {

/// The six functions of the library, in the order of their call counters.
enum class Function {
  ListScanners,
  ListAdapters,
  GetFingerprint,
  GetFirstFingerprint,
  CancelScan,
  IsFingerOnScanner,
};

inline constexpr std::size_t kFunctionCount = 6;

/// The exported name of `function`, e.g. "listScanners".
std::string_view functionName(Function function);

/// The function exported as `name`, or none for an unknown name.
std::optional<Function> functionFromName(std::string_view name);

/// What a scripted call does; unset fields keep the normal behaviour. The simulator applies
/// them in the order of the fields.
struct CallEffects {
  /// Block until cancelScan is called after the call began.
  bool waitForCancel = false;
  /// Sleep this long first; cancelScan ends the sleep.
  std::optional<uint32_t> waitMs;
  std::optional<uint64_t> count;
  std::optional<uint64_t> width;
  std::optional<uint64_t> height;
  std::optional<bool> finger;
  /// The result code; the call then does none of its normal work.
  std::optional<int32_t> returnCode;
};

/// Calls `first` to `last` (both counted from 1) of one function; `last` none: no end.
struct CallRule {
  Function function = Function::ListScanners;
  uint64_t first = 1;
  std::optional<uint64_t> last;
  CallEffects effects;
};

/// The `call` lines of a scenario, in file order.
class CallScript {
 public:
  void add(const CallRule& rule) { rules_.push_back(rule); }

  /// The effects of the `callNumber`-th call of `function`: those of the last rule that covers
  /// it, or none when no rule does.
  std::optional<CallEffects> effectsFor(Function function, uint64_t callNumber) const;

 private:
  std::vector<CallRule> rules_;
};

/// Counts the calls of each function, from 1 over the life of a simulator.
class CallCounter {
 public:
  /// Counts one more call of `function` and returns its number.
  uint64_t next(Function function) { return ++counts_[static_cast<std::size_t>(function)]; }

 private:
  std::array<uint64_t, kFunctionCount> counts_{};
};

}  // namespace kryd
