// SPDX-License-Identifier: MIT
#pragma once
/// The command line of qelo-template: a subcommand, its options and paths.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "match_decision.h"

namespace qelo_template {

enum class Action { Help, Version, Show, Match, Overlay };

/// What one run of the tool is to do.
struct Command {
  Action action = Action::Help;
  std::string helpText;  ///< for Action::Help: the usage to print
  bool json = false;     ///< show: JSON instead of text
  double falseMatchRate = kDefaultFalseMatchRate;
  int top = 10;   ///< match against a folder: ranks printed, 0 for all
  int scale = 2;  ///< overlay: enlargement
  /// show: the template; match: probe and template or folder;
  /// overlay: template, image and the PNG to write.
  std::vector<std::string> paths;
};

/// A command line the tool cannot run; the text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Throws UsageError for an
/// unknown subcommand or option, a bad value or a wrong number of paths.
Command parseCommandLine(const std::vector<std::string>& arguments);

/// The usage of the whole tool.
std::string generalUsage();

}  // namespace qelo_template
