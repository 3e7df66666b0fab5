// SPDX-License-Identifier: MIT
#pragma once
/// The command lines of the benchmark programs, read by Boost.Program_options.

#include <boost/program_options.hpp>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace benchmark_support {

/// Reads `argc`/`argv` into the variables that `options` stores to, with
/// `positional` naming the options that take bare arguments; adds --help.
/// Returns nothing when the benchmark is to run; 0 after printing `usage` and
/// the options to `out` for --help; 2 after printing "<program>: <what is
/// wrong>" and a hint to `errors` for an unknown option, a missing or bad
/// value (one that a notifier, such as atLeast's, refuses among them).
std::optional<int> parseBenchmarkOptions(
    int argc, const char* const* argv, const std::string& usage,
    boost::program_options::options_description& options,
    const boost::program_options::positional_options_description& positional, std::ostream& out,
    std::ostream& errors);

/// A notifier that refuses values of `option` below `minimum`.
template <typename Number>
std::function<void(const Number&)> atLeast(Number minimum, const std::string& option) {
  return [minimum, option](const Number& value) {
    if (value < minimum) {
      throw boost::program_options::error("the argument for option '--" + option +
                                          "' must be at least " + std::to_string(minimum));
    }
  };
}

}  // namespace benchmark_support
