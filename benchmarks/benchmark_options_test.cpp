// SPDX-License-Identifier: MIT
#include "benchmark_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "csv_fields.h"

namespace {

namespace po = boost::program_options;
using benchmark_support::atLeast;
using benchmark_support::parseBenchmarkOptions;

// The options of a typical benchmark, read from one command line.
struct Parsed {
  // Empty when the benchmark would run, otherwise the exit status it would end with.
  std::optional<int> status;
  std::string out;
  std::string errors;
  int fingers = 10;
  std::string program;
  std::vector<std::string> folders;
};

// Builds a fresh set of options for each call, so no value carries over between cases. The options
// store through pointers into `parsed`, which are written while parseBenchmarkOptions runs, before
// the result is returned.
Parsed parse(std::vector<const char*> arguments, bool programRequired = false) {
  Parsed parsed;
  po::options_description described("Options");
  // The option is held by pointer so that it can be made required before it is added; the
  // description owns it from then on.
  auto program = po::value(&parsed.program);
  if (programRequired) program->required();
  described.add_options()(
      "fingers", po::value(&parsed.fingers)->default_value(10)->notifier(atLeast(0, "fingers")),
      "fingers")("program", program, "program")("folder", po::value(&parsed.folders), "folders");
  po::positional_options_description positional;
  // A count of -1 lets the folder option take any number of bare arguments.
  positional.add("folder", -1);
  // A command line begins with the program's path. The folders in it let the tests see that
  // messages name just the file, some_benchmark.
  arguments.insert(arguments.begin(), "/build/bin/some_benchmark");
  std::ostringstream out;
  std::ostringstream errors;
  parsed.status = parseBenchmarkOptions(static_cast<int>(arguments.size()), arguments.data(),
                                        "some_benchmark [--fingers N] [FOLDER...]", described,
                                        positional, out, errors);
  parsed.out = out.str();
  parsed.errors = errors.str();
  return parsed;
}

TEST(BenchmarkOptions, ReadsOptionsAndFoldersInAnyOrder) {
  const Parsed parsed = parse({"a", "--fingers", "3", "b", "--program", "x"});
  EXPECT_EQ(parsed.status, std::nullopt);
  EXPECT_EQ(parsed.fingers, 3);
  EXPECT_EQ(parsed.program, "x");
  EXPECT_EQ(parsed.folders, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parsed.errors, "");
  EXPECT_EQ(parse({}).fingers, 10);
}

// --help prints the usage and the options and ends the run before any work.
TEST(BenchmarkOptions, HelpPrintsTheUsageAndStops) {
  // The required --program is left out on purpose: help has to win over that error.
  const Parsed parsed = parse({"--fingers", "3", "--help"}, /*programRequired=*/true);
  EXPECT_EQ(parsed.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // output begins with the usage.
  EXPECT_EQ(parsed.out.rfind("usage: some_benchmark [--fingers N] [FOLDER...]\n", 0), 0U);
  EXPECT_NE(parsed.out.find("--fingers"), std::string::npos);
  EXPECT_NE(parsed.out.find("--help"), std::string::npos);
  EXPECT_EQ(parsed.errors, "");
}

TEST(BenchmarkOptions, RefusesBadCommandLinesSayingWhy) {
  // The cases fail at different stages: unreadable, missing and unknown arguments while the
  // command line is parsed and stored, -1 in the notifier and the absent --program in notify. All
  // must end in the same form of message. "3x" shows that a number followed by other text is
  // refused, not read as 3.
  const struct {
    std::vector<const char*> arguments;
    bool programRequired;
    std::string reason;
  } kCases[] = {
      {{"--fingers", "x"}, false, "the argument ('x') for option '--fingers' is invalid"},
      {{"--fingers", "-1"}, false, "the argument for option '--fingers' must be at least 0"},
      {{"--fingers", "3x"}, false, "the argument ('3x') for option '--fingers' is invalid"},
      {{"--fingers"}, false, "the required argument for option '--fingers' is missing"},
      {{"--frobnicate"}, false, "unrecognised option '--frobnicate'"},
      {{"a"}, true, "the option '--program' is required but missing"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    const Parsed parsed = parse(c.arguments, c.programRequired);
    EXPECT_EQ(parsed.status, 2);
    EXPECT_EQ(parsed.out, "");
    // The whole text is compared, so the program name, the reason, the usage and the hint must
    // each appear once and in this order.
    EXPECT_EQ(parsed.errors, "some_benchmark: " + c.reason +
                                 "\nusage: some_benchmark [--fingers N] [FOLDER...]\n"
                                 "(some_benchmark --help lists the options)\n");
  }
}

// Quotes are put around every text, even one that needs none or is empty. A quote inside is
// doubled, and commas and line breaks stay as they are.
TEST(CsvFields, QuotesTextSoThatItsCommasAndQuotesStayInside) {
  const struct {
    const char* text;
    const char* field;
  } kCases[] = {
      {"fvc2000_db2_b", "\"fvc2000_db2_b\""},
      {"synthetic, moderate quality", "\"synthetic, moderate quality\""},
      {"a \"b\" c", "\"a \"\"b\"\" c\""},
      {"", "\"\""},
      {"two\nlines", "\"two\nlines\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(benchmark_support::quotedCsvField(c.text), c.field);
  }
}

}  // namespace
