// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <gtest/gtest.h>

#include <boost/program_options/errors.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Splits `line` at blanks into an argument vector behind "qelo-cli".
class Arguments {
 public:
  explicit Arguments(const std::string& line) {
    words_.push_back("qelo-cli");
    std::istringstream in(line);
    for (std::string word; in >> word;) {
      words_.push_back(word);
    }
    for (const std::string& word : words_) {
      pointers_.push_back(word.c_str());
    }
    pointers_.push_back(nullptr);
  }
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    for (const std::string& word : words_) {
      pointers_.push_back(word.c_str());
    }
    pointers_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words_.size()); }
  const char* const* vector() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<const char*> pointers_;
};

CommandLine parse(const Arguments& arguments) {
  return parseCommandLine(arguments.count(), arguments.vector());
}

struct ActionCase {
  const char* line;
  Action expected;
};

const ActionCase kActionCases[] = {
    {"", Action::Usage},
    {"-h", Action::Help},
    {"--help", Action::Help},
    {"-h a.png", Action::Usage},
    {"-h -v", Action::Usage},
    {"-v", Action::Version},
    {"--version", Action::Version},
    {"-v a.png", Action::Usage},
    {"-v -f pretty", Action::Usage},
    {"-v -f xyz", Action::Usage},  // version is answered before the format is checked
    {"-h -f xyz", Action::Usage},
    {"-f pretty", Action::Usage},  // no image
    {"-p 3", Action::Usage},       // no image: the position is not looked at
    {"a.png", Action::Convert},
    {"-p 0 a.png", Action::Convert},
};

TEST(CommandLine, ChoosesTheAction) {
  for (const ActionCase& c : kActionCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse(Arguments(c.line)).action, c.expected);
  }
}

struct ValueCase {
  const char* line;
  const char* format;
  uint32_t position;
  std::vector<std::filesystem::path> images;
};

const ValueCase kValueCases[] = {
    {"a.png", "plain", 0, {"a.png"}},
    {"-f cstyle a.png", "cstyle", 0, {"a.png"}},
    {"--format=cstyle a.png", "cstyle", 0, {"a.png"}},
    {"--format pretty a.png", "pretty", 0, {"a.png"}},
    {"-p 3 a.png b.png", "plain", 3, {"a.png", "b.png"}},
    {"--position-finger 3 a.png b.png", "plain", 3, {"a.png", "b.png"}},
    {"--position-finger=3 a.png b.png", "plain", 3, {"a.png", "b.png"}},
    {"a.png b.png -p 10", "plain", 10, {"a.png", "b.png"}},
    {"--images a.png", "plain", 0, {"a.png"}},
    {"--images=a.png b.png", "plain", 0, {"a.png", "b.png"}},
    {"c.png --images a.png b.png", "plain", 0, {"c.png", "a.png", "b.png"}},
    {"dir\\a.png", "plain", 0, {"dir\\a.png"}},  // a backslash outside quotes is plain text
    {"\"a.png\"", "plain", 0, {"a.png"}},        // a whole quoted argument loses its quotes
    // A backslash escapes a quote only inside a quoted argument.
    {"\"a\\\"b.png\" c\\\"d.png", "plain", 0, {"a\"b.png", "c\\\"d.png"}},
    {"-- -h", "plain", 0, {"-h"}},  // after "--" every argument is an image
};

TEST(CommandLine, ReadsFormatPositionAndImages) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.line);
    const CommandLine commandLine = parse(Arguments(c.line));
    EXPECT_EQ(commandLine.action, Action::Convert);
    EXPECT_EQ(commandLine.format, c.format);
    EXPECT_EQ(commandLine.fingerPosition, c.position);
    EXPECT_EQ(commandLine.images, c.images);
  }
}

TEST(CommandLine, KeepsAQuotedBlankAndTheProgramNameAsGiven) {
  const CommandLine quoted =
      parse(Arguments(std::vector<std::string>{"./bin/qelo-cli", "\"my print.png\""}));
  EXPECT_EQ(quoted.images, std::vector<std::filesystem::path>{"my print.png"});
  EXPECT_EQ(quoted.programName, "./bin/qelo-cli");
}

struct ErrorCase {
  std::vector<std::string> arguments;
  const char* expected;
};

const ErrorCase kErrorCases[] = {
    {{"-p", "11", "a.png", "b.png"}, "position must be in range 0-10"},
    {{"--help", "-p", "11"}, "position must be in range 0-10"},  // checked before help
    {{"-f", "xyz"}, "Invalid value of --format option: xyz"},    // before the missing image
    {{"-f", "PLAIN", "a.png"}, "Invalid value of --format option: PLAIN"},
    {{"-p", "3", "a.png"}, "position-finger option only availible for multiple images"},
    {{"--foo"}, "unrecognised option '--foo'"},
    {{"-p", "x", "a.png"}, "the argument ('x') for option '--position-finger' is invalid"},
    // A negative position wraps round to a large unsigned one; one past 32 bits is no number.
    {{"-p", "-1", "a.png", "b.png"}, "position must be in range 0-10"},
    {{"-p", "4294967296", "a.png", "b.png"},
     "the argument ('4294967296') for option '--position-finger' is invalid"},
    {{"a b.png"}, "the argument ('a b.png') for option '--images' is invalid"},
    {{""}, "the argument for option '--images' is invalid"},
    {{"-f"}, "the required argument for option '--format' is missing"},
    {{"-f", "plain", "-f", "pretty", "a.png"},
     "option '--format' cannot be specified more than once"},
};

TEST(CommandLine, RejectsInTheOrderOfItsChecks) {
  for (const ErrorCase& c : kErrorCases) {
    std::vector<std::string> words{"qelo-cli"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.expected);
    try {
      parse(Arguments(words));
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
  }
}

TEST(CommandLine, SurvivesAnEmptyArgumentVector) {
  const char* const noArguments[] = {nullptr};
  const CommandLine commandLine = parseCommandLine(0, noArguments);
  EXPECT_EQ(commandLine.action, Action::Usage);
  EXPECT_EQ(commandLine.programName, "");
}

TEST(CommandLine, PrintsUsageAndVersion) {
  std::ostringstream usage;
  printUsage(usage, "./qelo-cli");
  EXPECT_EQ(usage.str().rfind("Usage:\n  ./qelo-cli <one or more fingerprint images>\n"
                              "Allowed options:\n  -h [ --help ] ",
                              0),
            0u);
  EXPECT_EQ(usage.str().substr(usage.str().size() - 2), "\n\n");
  EXPECT_EQ(usage.str().find("--images"), std::string::npos);

  std::ostringstream version;
  printVersion(version);
  EXPECT_EQ(version.str(), "1.0.0\n");
}

}  // namespace
