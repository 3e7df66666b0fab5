// SPDX-License-Identifier: MIT
#include "call_script.h"

#include <gtest/gtest.h>

namespace kryd {
namespace {

CallRule rule(Function function, uint64_t first, std::optional<uint64_t> last, int32_t code) {
  CallRule result;
  result.function = function;
  result.first = first;
  result.last = last;
  result.effects.returnCode = code;
  return result;
}

TEST(CallScript, MatchesCallNumbersAndLetsTheLastRuleWin) {
  CallScript script;
  script.add(rule(Function::ListScanners, 1, std::nullopt, 10));  // every call
  script.add(rule(Function::ListScanners, 3, 5, 20));
  script.add(rule(Function::ListScanners, 5, 5, 30));
  script.add(rule(Function::ListAdapters, 2, std::nullopt, 40));
  struct Case {
    Function function;
    uint64_t call;
    std::optional<int32_t> expected;
  };
  const Case kCases[] = {
      {Function::ListScanners, 1, 10},         {Function::ListScanners, 2, 10},
      {Function::ListScanners, 3, 20},         {Function::ListScanners, 5, 30},
      {Function::ListScanners, 6, 10},         {Function::ListAdapters, 1, std::nullopt},
      {Function::ListAdapters, 2, 40},         {Function::ListAdapters, 1000000, 40},
      {Function::CancelScan, 1, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << functionName(c.function) << " call " << c.call);
    const std::optional<CallEffects> effects = script.effectsFor(c.function, c.call);
    EXPECT_EQ(effects ? effects->returnCode : std::nullopt, c.expected);
  }
}

TEST(CallScript, NamesEachFunctionAsExported) {
  for (const char* name : {"listScanners", "listAdapters", "getFingerprint", "getFirstFingerprint",
                           "cancelScan", "isFingerOnScanner"}) {
    const std::optional<Function> function = functionFromName(name);
    ASSERT_TRUE(function) << name;
    EXPECT_EQ(functionName(*function), name);
  }
  EXPECT_FALSE(functionFromName("ListScanners"));
}

TEST(CallCounter, CountsEachFunctionOnItsOwn) {
  CallCounter counter;
  EXPECT_EQ(counter.next(Function::CancelScan), 1u);
  EXPECT_EQ(counter.next(Function::CancelScan), 2u);
  EXPECT_EQ(counter.next(Function::ListAdapters), 1u);
}

}  // namespace
}  // namespace kryd
