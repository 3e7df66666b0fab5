// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <boost/program_options.hpp>
#include <sstream>

namespace qelo_template {
namespace {

namespace po = boost::program_options;

struct Subcommand {
  const char* name;
  Action action;
  const char* synopsis;
  const char* summary;
  std::size_t minimumPaths;
  std::size_t maximumPaths;
};

const Subcommand kSubcommands[] = {
    {"show", Action::Show, "show [--json] TEMPLATE",
     "Print a template's header fields and minutiae, or say what is wrong with it.", 1, 1},
    {"match", Action::Match, "match [--fmr RATE] [--top N] PROBE TEMPLATE|FOLDER",
     "Score a probe against a template and decide at a false match rate, or rank\n"
     "the templates of a folder against it.",
     2, 2},
    {"overlay", Action::Overlay, "overlay [--scale N] TEMPLATE IMAGE OUTPUT.png",
     "Draw a template's minutiae over its fingerprint image into a PNG file.", 3, 3},
};

po::options_description optionsOf(Action action, Command& command, std::string& rate) {
  po::options_description options("Options");
  options.add_options()("help,h", "print this help");
  if (action == Action::Show) {
    options.add_options()("json", po::bool_switch(&command.json), "print JSON instead of text");
  } else if (action == Action::Match) {
    options.add_options()(
        "fmr", po::value(&rate)->default_value("1:10000"),
        "false match rate of the decision: a fraction (0.001), a percentage (0.1%) or one in N "
        "(1:1000), from 1:10000 to 1:10")("top", po::value(&command.top)->default_value(10),
                                          "ranks printed for a folder, 0 for all");
  } else {
    options.add_options()("scale", po::value(&command.scale)->default_value(2),
                          "enlargement of the image, 1 to 8");
  }
  return options;
}

std::string subcommandUsage(const Subcommand& subcommand, const po::options_description& options) {
  std::ostringstream text;
  text << "Usage: qelo-template " << subcommand.synopsis << "\n"
       << subcommand.summary << "\n\n"
       << options;
  return text.str();
}

Command parseSubcommand(const Subcommand& subcommand, const std::vector<std::string>& arguments) {
  Command command;
  command.action = subcommand.action;
  std::string rate;
  po::options_description options = optionsOf(subcommand.action, command, rate);
  po::options_description all;
  all.add(options).add_options()("path", po::value(&command.paths));
  po::positional_options_description positional;
  positional.add("path", -1);
  po::variables_map values;
  try {
    po::store(po::command_line_parser(arguments).options(all).positional(positional).run(), values);
    po::notify(values);
  } catch (const po::error& error) {
    throw UsageError(std::string(subcommand.name) + ": " + error.what());
  }
  if (values.count("help")) {
    command.action = Action::Help;
    command.helpText = subcommandUsage(subcommand, options);
    return command;
  }
  if (command.paths.size() < subcommand.minimumPaths ||
      command.paths.size() > subcommand.maximumPaths) {
    throw UsageError(std::string("usage: qelo-template ") + subcommand.synopsis);
  }
  if (subcommand.action == Action::Match) {
    try {
      command.falseMatchRate = parseFalseMatchRate(rate);
    } catch (const std::runtime_error& error) {
      throw UsageError(std::string("match: ") + error.what());
    }
  }
  if (subcommand.action == Action::Match && command.top < 0) {
    throw UsageError("match: --top takes 0 (all) or more");
  }
  if (subcommand.action == Action::Overlay && (command.scale < 1 || command.scale > 8)) {
    throw UsageError("overlay: the scale must be 1 to 8");
  }
  return command;
}

}  // namespace

std::string generalUsage() {
  std::ostringstream text;
  text << "Usage: qelo-template COMMAND [OPTION...] PATH...\n"
          "Shows, matches and draws finger minutiae templates: ISO/IEC 19794-2:2005 records,\n"
          "binary or as the hex line qelo-cli prints (plain, cstyle or pretty). A path of -\n"
          "reads standard input.\n\nCommands:\n";
  for (const Subcommand& subcommand : kSubcommands) text << "  " << subcommand.synopsis << "\n";
  text << "\nqelo-template COMMAND --help describes a command; --version prints the version.\n";
  return text.str();
}

Command parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError(generalUsage());
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h" || first == "help") {
    Command command;
    command.helpText = generalUsage();
    return command;
  }
  if (first == "--version" || first == "-v") {
    Command command;
    command.action = Action::Version;
    return command;
  }
  for (const Subcommand& subcommand : kSubcommands) {
    if (first == subcommand.name) {
      return parseSubcommand(subcommand,
                             std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    }
  }
  throw UsageError("unknown command '" + first + "'; try qelo-template --help");
}

}  // namespace qelo_template
