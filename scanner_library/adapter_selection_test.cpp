// SPDX-License-Identifier: MIT
#include "adapter_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kryd {
namespace {

using Kind = AdapterChoice::Kind;

const std::vector<std::string> kBoth = {"simulated-scanner", "libfprint"};

struct Case {
  const char* scenario;
  const char* adapters;
  Kind kind;
  std::vector<std::string> chosen;
  const char* error;
};

TEST(AdapterChoice, FollowsTheScenarioThenTheAdapterListThenTheDefault) {
  const Case kCases[] = {
      {nullptr, nullptr, Kind::Default, {}, ""},
      {"s.txt", nullptr, Kind::Scenario, {}, ""},
      {"s.txt", "libfprint", Kind::Scenario, {}, ""},  // a scenario keeps its meaning
      {nullptr, "libfprint", Kind::Named, {"libfprint"}, ""},
      {nullptr, "simulated-scanner", Kind::Named, {"simulated-scanner"}, ""},
      {nullptr, " libfprint , simulated-scanner,libfprint", Kind::Named, kBoth, ""},
      {nullptr, "libfprint,,", Kind::Named, {"libfprint"}, ""},
      {nullptr,
       "usb",
       Kind::Invalid,
       {},
       "KRYD_ADAPTERS: unknown adapter 'usb' (this library has: simulated-scanner, libfprint)"},
      {nullptr,
       "libfprint,Libfprint",
       Kind::Invalid,
       {},
       "KRYD_ADAPTERS: unknown adapter 'Libfprint' (this library has: simulated-scanner, "
       "libfprint)"},
      {nullptr,
       "",
       Kind::Invalid,
       {},
       "KRYD_ADAPTERS: names no adapter (this library has: simulated-scanner, libfprint)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.adapters != nullptr ? c.adapters : "(unset)");
    const AdapterChoice choice = chooseAdapters(c.scenario, c.adapters, kBoth);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.adapters, c.chosen);
    EXPECT_EQ(choice.error, c.error);
  }
}

TEST(AdapterChoice, NamesLibfprintUnknownWhereTheLibraryLacksIt) {
  const AdapterChoice choice = chooseAdapters(nullptr, "libfprint", {"simulated-scanner"});
  EXPECT_EQ(choice.kind, Kind::Invalid);
  EXPECT_EQ(choice.error,
            "KRYD_ADAPTERS: unknown adapter 'libfprint' (this library has: simulated-scanner)");
}

TEST(AdapterChoice, ABadListWritesOneLineAndGivesNoBackend) {
  std::ostringstream errors;
  EXPECT_EQ(createBackend(nullptr, "usb,libfprint", errors, Clock::now()), nullptr);
  const std::string written = errors.str();
  EXPECT_EQ(written.rfind("kryd: KRYD_ADAPTERS: unknown adapter 'usb' (", 0), 0u) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST(AdapterChoice, TheNamedSimulatorNamesOnlyRealAdapters) {
  std::ostringstream errors;
  const std::unique_ptr<ScannerBackend> backend =
      createBackend(nullptr, "simulated-scanner", errors, Clock::now());
  ASSERT_NE(backend, nullptr);
  const std::vector<std::string> built = builtAdapters();
  uint64_t count = 0;
  ASSERT_EQ(backend->listAdapters(/*allKnown=*/true, nullptr, &count), kKrydSuccess);
  std::vector<const char*> names(count);
  ASSERT_EQ(backend->listAdapters(/*allKnown=*/true, names.data(), &count), kKrydSuccess);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), built);
  ASSERT_EQ(backend->listAdapters(/*allKnown=*/false, names.data(), &count), kKrydSuccess);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(names[0], "simulated-scanner");
  EXPECT_EQ(backend->listScanners(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace kryd
