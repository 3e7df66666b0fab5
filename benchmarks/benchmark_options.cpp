// SPDX-License-Identifier: MIT
#include "benchmark_options.h"

#include <filesystem>

namespace benchmark_support {

namespace po = boost::program_options;

std::optional<int> parseBenchmarkOptions(int argc, const char* const* argv,
                                         const std::string& usage, po::options_description& options,
                                         const po::positional_options_description& positional,
                                         std::ostream& out, std::ostream& errors) {
  // This adds to the caller's own description, so the help text printed below lists --help with
  // the benchmark's options.
  options.add_options()("help", "print this help and exit");
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  try {
    po::variables_map values;
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(),
              values);
    // Help is looked at after store and before notify, because notify raises the error for a
    // missing required option and runs the notifiers. A command line with --help therefore
    // succeeds without its required options, while an unknown option has already thrown in store.
    if (values.count("help") != 0) {
      out << "usage: " << usage << "\n\n" << options;
      return 0;
    }
    po::notify(values);
  } catch (const po::error& error) {
    errors << program << ": " << error.what() << "\n"
           << "usage: " << usage << "\n(" << program << " --help lists the options)\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace benchmark_support
