// SPDX-License-Identifier: MIT
// kryd-virtual-reader: plays a fingerprint reader on libfprint's virtual image device.

#include <cstdlib>
#include <iostream>

#include "reader_script.h"
#include "synthetic_impressions.h"

namespace {

constexpr std::chrono::milliseconds kReconnectPatience(1000);

}  // namespace

int main(int argc, char** argv) {
  using namespace virtual_reader;
  ReaderOptions options;
  try {
    options = parseReaderArguments({argv + 1, argv + argc}, std::getenv("FP_VIRTUAL_IMAGE"));
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n" << usageText();
    return 2;
  }
  if (options.help) {
    std::cout << usageText();
    return 0;
  }
  // The device listens only while a program has it open: wait for it once, and take a
  // refused connection later on as the program having closed it.
  if (!ReaderConnection::connect(options.socketPath, options.patience)) {
    std::cerr << "kryd-virtual-reader: no reader device listens on " << options.socketPath
              << " (has a program opened it?)" << std::endl;
    return 1;
  }
  const Connector connect = [&options] {
    return ReaderConnection::connect(options.socketPath, kReconnectPatience);
  };
  // Every impression is a new touch of one synthetic finger, so that captures match.
  kryd::SyntheticImpressions fingers;
  const ImpressionSource impressions = [&](uint64_t index) {
    std::vector<uint8_t> pixels(std::size_t{options.width} * options.height);
    fingers.draw(pixels.data(), options.width, options.height, options.finger,
                 index * kryd::kFingersPerScanner);
    return pixels;
  };
  uint64_t served = 0;
  try {
    if (!options.commands.empty()) {
      runCommands(options.commands, options, connect, impressions, served, std::cout);
      return 0;
    }
    std::cout << "Connected. Commands: image, serve, retry N, error N, finger on|off, "
                 "auto on|off, remove, sleep MS (one a line; end of input quits)"
              << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      try {
        if (std::optional<Command> command = parseCommandLine(line)) {
          if (!runCommands({*command}, options, connect, impressions, served, std::cout)) {
            std::cout << "The device has gone." << std::endl;
            return 0;
          }
        }
      } catch (const std::runtime_error& error) {
        std::cout << error.what() << std::endl;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 0;
}
