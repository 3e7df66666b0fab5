// SPDX-License-Identifier: MIT
#include "synthetic_prints/command_line.h"

#include <boost/program_options.hpp>
#include <sstream>
#include <stdexcept>

namespace synth {

namespace {

namespace po = boost::program_options;

constexpr int kMinimumSize = 64;
constexpr int kMaximumSize = 4096;
constexpr int kMaximumImpressions = 1000;

po::options_description describeOptions() {
  po::options_description options("Options");
  options.add_options()
      ("help", "print this text")
      ("seed", po::value<std::string>(), "finger seed, 0 to 18446744073709551615 (required)")
      ("width", po::value<int>()->default_value(400), "image width in pixels")
      ("height", po::value<int>()->default_value(500), "image height in pixels")
      ("impressions", po::value<int>()->default_value(1),
       "impressions of the finger; above 1, each is displaced, rotated and distorted")
      ("quality", po::value<std::string>()->default_value("good"), "good, moderate or poor")
      ("output", po::value<std::string>(),
       "prefix of the files written: PREFIX.png and PREFIX.txt, or PREFIX_1.png, ... (required)");
  return options;
}

Quality parseQuality(const std::string& text) {
  if (text == "good") return Quality::Good;
  if (text == "moderate") return Quality::Moderate;
  if (text == "poor") return Quality::Poor;
  throw std::runtime_error("--quality must be good, moderate or poor, not '" + text + "'");
}

std::uint64_t parseSeed(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 20 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  // Twenty digits may still exceed 64 bits; stoull reports that as out of range.
  try {
    if (digits) return std::stoull(text);
  } catch (const std::out_of_range&) {
  }
  throw std::runtime_error("--seed must be a whole number from 0 to 18446744073709551615, not '" +
                           text + "'");
}

void checkRange(const char* name, int value, int low, int high) {
  if (value < low || value > high) {
    throw std::runtime_error(std::string("--") + name + " must be between " +
                             std::to_string(low) + " and " + std::to_string(high));
  }
}

}  // namespace

ToolOptions parseCommandLine(int argc, const char* const* argv) {
  po::variables_map values;
  try {
    po::store(po::command_line_parser(argc, argv).options(describeOptions()).run(), values);
    po::notify(values);
  } catch (const po::error& error) {
    throw std::runtime_error(error.what());
  }
  ToolOptions options;
  if (values.count("help")) {
    options.showHelp = true;
    return options;
  }
  if (!values.count("seed")) throw std::runtime_error("--seed is required");
  if (!values.count("output")) throw std::runtime_error("--output is required");
  options.seed = parseSeed(values["seed"].as<std::string>());
  options.width = values["width"].as<int>();
  options.height = values["height"].as<int>();
  options.impressions = values["impressions"].as<int>();
  options.quality = parseQuality(values["quality"].as<std::string>());
  options.outputPrefix = values["output"].as<std::string>();
  checkRange("width", options.width, kMinimumSize, kMaximumSize);
  checkRange("height", options.height, kMinimumSize, kMaximumSize);
  checkRange("impressions", options.impressions, 1, kMaximumImpressions);
  if (options.outputPrefix.empty()) throw std::runtime_error("--output must not be empty");
  return options;
}

std::string usageText() {
  std::ostringstream text;
  text << "Usage: synth-print --seed N [--width W --height H] [--impressions K]\n"
          "                   [--quality good|moderate|poor] --output PREFIX\n"
          "Writes a synthetic fingerprint as a grey PNG and its minutiae as text, one line\n"
          "per minutia: x y direction type (pixels, degrees counter-clockwise from +x,\n"
          "ending or bifurcation).\n\n"
       << describeOptions();
  return text.str();
}

}  // namespace synth
