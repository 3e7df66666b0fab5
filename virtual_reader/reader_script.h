// SPDX-License-Identifier: MIT
#pragma once
/// What kryd-virtual-reader plays on libfprint's virtual image device: its command line and
/// the commands it carries out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reader_connection.h"

namespace virtual_reader {

/// One thing to do on the reader.
struct Command {
  enum class Kind { Image, Serve, Retry, Error, Finger, AutomaticFinger, Remove, Sleep };
  Kind kind = Kind::Image;
  int32_t value = 0;  ///< retry or error code, 0/1 for finger and automatic finger, sleep ms
};

/// The parsed command line.
struct ReaderOptions {
  std::string socketPath;  ///< default: FP_VIRTUAL_IMAGE
  int32_t finger = 1;      ///< which synthetic finger the impressions show
  uint32_t width = 400;
  uint32_t height = 500;
  std::chrono::milliseconds interval{2000};   ///< serve: pause after an image was taken
  std::chrono::milliseconds patience{30000};  ///< how long to wait for the device to open
  std::string saveDirectory;                  ///< where served images are kept as PNG, if set
  std::vector<Command> commands;              ///< none: read them from standard input
  bool help = false;
};

/// Parses the arguments after the program name; `socketVariable` is FP_VIRTUAL_IMAGE's value
/// (null: unset). Throws std::runtime_error with the complete message for a bad argument.
ReaderOptions parseReaderArguments(const std::vector<std::string>& arguments,
                                   const char* socketVariable);

/// Parses one command line of standard input's form, e.g. "retry 1"; nothing for a blank
/// line. Throws std::runtime_error for an unknown command.
std::optional<Command> parseCommandLine(const std::string& line);

/// The usage text.
std::string usageText();

/// Makes the `index`-th impression (from 0) of the chosen finger: a new touch each time.
using ImpressionSource = std::function<std::vector<uint8_t>(uint64_t index)>;

/// Opens a new connection to the device; nothing once it no longer listens.
using Connector = std::function<std::optional<ReaderConnection>()>;

/// Carries out `commands`, each on a connection of its own, writing one line per image taken
/// to `log`. The device reads a connection made while no capture runs only when the next
/// capture begins, whereas an older connection may still have a read pending from the last
/// capture that would take the message and drop it. Returns false once the device has gone.
bool runCommands(const std::vector<Command>& commands, const ReaderOptions& options,
                 const Connector& connect, const ImpressionSource& impressions, uint64_t& served,
                 std::ostream& log);

}  // namespace virtual_reader
