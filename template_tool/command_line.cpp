// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <boost/program_options.hpp>
#include <stdexcept>

namespace options = boost::program_options;

namespace {

constexpr const char* kVersion = "1.0.0";
constexpr uint32_t kHighestFingerPosition = 10;
// The options library's own default width, and half of it for descriptions.
constexpr unsigned kLineLength = 80;
constexpr unsigned kMinimumDescriptionLength = kLineLength / 2;

options::options_description visibleOptions() {
  options::options_description visible("Allowed options", kLineLength, kMinimumDescriptionLength);
  // clang-format off
  visible.add_options()
      ("help,h", "Show help message")
      ("version,v", "Show current version string of qelo-cli")
      ("position-finger,p",
       options::value<uint32_t>()
           ->value_name("<position>")
           ->default_value(0)
           ->notifier([](uint32_t position) {
             if (position > kHighestFingerPosition) {
               throw std::runtime_error("position must be in range 0-10");
             }
           }),
       "Finger position (0-10, 0 - unknown, 1 - right thumb, 6 - left thumb)")
      ("format,f",
       options::value<std::string>()
           ->value_name("<output string format style>")
           ->default_value("plain"),
       "Output buffer format. Possible values:\n"
       "cstyle - \"0xAA, 0xBB, 0xCC, ...\",\n"
       "plain - \"aabbcc33...\",\n"
       "pretty - \"AA BB CC 33 ...\".\n"
       "Default value - plain");
  // clang-format on
  return visible;
}

bool isKnownFormat(const std::string& format) {
  return format == "cstyle" || format == "plain" || format == "pretty";
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  // A process may be started with an empty argument vector; the usage text
  // then names no program rather than reading past it.
  if (argc > 0 && argv[0] != nullptr) {
    result.programName = argv[0];
  }

  options::options_description hidden("", kLineLength, kMinimumDescriptionLength);
  hidden.add_options()("images", options::value<std::vector<std::filesystem::path>>());
  options::options_description parsing("", kLineLength, kMinimumDescriptionLength);
  parsing.add(visibleOptions()).add(hidden);
  options::positional_options_description positional;
  positional.add("images", -1);

  options::variables_map values;
  options::store(
      options::command_line_parser(argc, argv).options(parsing).positional(positional).run(),
      values);
  options::notify(values);

  const bool onlyArgument = argc == 2;
  if (values.count("help") != 0) {
    result.action = onlyArgument ? Action::Help : Action::Usage;
    return result;
  }
  if (values.count("version") != 0) {
    result.action = onlyArgument ? Action::Version : Action::Usage;
    return result;
  }
  if (values.count("format") != 0) {
    result.format = values["format"].as<std::string>();
    if (!isKnownFormat(result.format)) {
      throw std::runtime_error("Invalid value of --format option: " + result.format);
    }
  }
  if (values.count("images") == 0) {
    result.action = Action::Usage;
    return result;
  }
  if (values.count("position-finger") != 0) {
    result.fingerPosition = values["position-finger"].as<uint32_t>();
  }
  result.images = values["images"].as<std::vector<std::filesystem::path>>();
  if (result.images.size() == 1 && result.fingerPosition != 0) {
    throw std::runtime_error("position-finger option only availible for multiple images");
  }
  result.action = Action::Convert;
  return result;
}

void printUsage(std::ostream& out, const std::string& programName) {
  out << "Usage:\n  " << programName << " <one or more fingerprint images>\n"
      << visibleOptions() << std::endl;
}

void printVersion(std::ostream& out) { out << kVersion << std::endl; }
