// SPDX-License-Identifier: MIT
#include "run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

int preparations = 0;

void countPreparation() { ++preparations; }

int failingInit() { return 1; }
int unusedEnroll(const unsigned char*, int32_t, int32_t, unsigned char*, uint32_t*) { return 1; }
int unusedEnrollInit(void**, uint32_t, int32_t) { return 1; }
int unusedEnrollUpdate(void*, const unsigned char*, int32_t, int32_t) { return 1; }
int unusedEnrollGetCount(void*, uint32_t*) { return 1; }
int unusedEnrollFinal(void*, unsigned char*, uint32_t*) { return 1; }
int unusedUninit() { return 1; }

const TemplateLibrary kUnreadyLibrary{failingInit,        unusedEnroll,         unusedEnrollInit,
                                      unusedEnrollUpdate, unusedEnrollGetCount, unusedEnrollFinal,
                                      unusedUninit};

struct PreparationCase {
  std::vector<const char*> arguments;
  int status;
  int preparations;
};

const PreparationCase kPreparationCases[] = {
    {{"-v"}, 0, 0},
    {{"-h"}, 0, 0},
    {{}, 1, 0},                       // usage text
    {{"-v", "a.png"}, 1, 0},          // usage text
    {{"-f", "xyz", "a.png"}, -1, 0},  // rejected style
    {{"-p", "3", "a.png"}, -1, 0},    // position with one image
    {{"a.png"}, -1, 1},               // the library refuses to start
    {{"-p", "3", "a.png", "b.png"}, -1, 1},
};

TEST(RunTool, PreparesTheProcessOnlyForAConversion) {
  for (const PreparationCase& c : kPreparationCases) {
    std::vector<const char*> argv{"qelo-cli"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(testing::Message() << argv.size() - 1 << " arguments, first "
                                    << (c.arguments.empty() ? "none" : c.arguments.front()));
    preparations = 0;
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(runTool(static_cast<int>(argv.size()), argv.data(), kUnreadyLibrary, out, errors,
                      countPreparation),
              c.status);
    EXPECT_EQ(preparations, c.preparations);
  }
}

}  // namespace
