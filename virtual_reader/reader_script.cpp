// SPDX-License-Identifier: MIT
#include "reader_script.h"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "reader_protocol.h"
#include "synthetic_prints/png_file.h"

namespace virtual_reader {
namespace {

uint64_t parseNumber(const std::string& text, const std::string& what, uint64_t most) {
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-' || value > most) {
    throw std::runtime_error("kryd-virtual-reader: bad " + what + " '" + text + "'");
  }
  return value;
}

bool parseSwitch(const std::string& text) {
  if (text == "on" || text == "1") return true;
  if (text == "off" || text == "0") return false;
  throw std::runtime_error("kryd-virtual-reader: expected on or off, not '" + text + "'");
}

// Takes the command starting at words[index] and moves index past it.
Command takeCommand(const std::vector<std::string>& words, std::size_t& index) {
  const std::string& name = words[index++];
  auto argument = [&](const char* what) -> const std::string& {
    if (index >= words.size()) {
      throw std::runtime_error("kryd-virtual-reader: " + name + " needs " + what);
    }
    return words[index++];
  };
  Command command;
  if (name == "image") {
    command.kind = Command::Kind::Image;
  } else if (name == "serve") {
    command.kind = Command::Kind::Serve;
  } else if (name == "retry") {
    command.kind = Command::Kind::Retry;
    command.value = static_cast<int32_t>(parseNumber(argument("a code"), "retry code", 3));
  } else if (name == "error") {
    command.kind = Command::Kind::Error;
    command.value = static_cast<int32_t>(parseNumber(argument("a code"), "error code", 0x101));
  } else if (name == "finger") {
    command.kind = Command::Kind::Finger;
    command.value = parseSwitch(argument("on or off")) ? 1 : 0;
  } else if (name == "auto") {
    command.kind = Command::Kind::AutomaticFinger;
    command.value = parseSwitch(argument("on or off")) ? 1 : 0;
  } else if (name == "remove") {
    command.kind = Command::Kind::Remove;
  } else if (name == "sleep") {
    command.kind = Command::Kind::Sleep;
    command.value = static_cast<int32_t>(parseNumber(argument("milliseconds"), "pause", 3600000));
  } else {
    throw std::runtime_error("kryd-virtual-reader: unknown command '" + name + "'");
  }
  return command;
}

void saveImage(const ReaderOptions& options, uint64_t index, const std::vector<uint8_t>& pixels) {
  if (options.saveDirectory.empty()) {
    return;
  }
  synth::writeGreyPng(options.saveDirectory + "/served_" + std::to_string(index) + ".png",
                      static_cast<int>(options.width), static_cast<int>(options.height), pixels);
}

}  // namespace

std::string usageText() {
  return "Usage: kryd-virtual-reader [options] [command...]\n"
         "Plays a fingerprint reader on libfprint's virtual image device, whose socket\n"
         "FP_VIRTUAL_IMAGE names in the program that uses the reader.\n"
         "Options:\n"
         "  --socket PATH       the device's socket (default: $FP_VIRTUAL_IMAGE)\n"
         "  --finger N          which synthetic finger the impressions show (default 1)\n"
         "  --size W H          impression size in pixels (default 400 500)\n"
         "  --interval MS       serve: pause after each image was taken (default 2000)\n"
         "  --patience MS       wait this long for the device to open (default 30000)\n"
         "  --save DIR          keep every served image as DIR/served_N.png\n"
         "Commands (without any, read one a line from standard input):\n"
         "  image               put the finger on once: one impression for the next capture\n"
         "  serve               an impression for every capture until the device goes\n"
         "  retry N             a retry error (0 general, 1 too short, 2 centre, 3 remove)\n"
         "  error N             a device error (e.g. 5, a protocol error)\n"
         "  finger on|off       report the finger on or off\n"
         "  auto on|off         let the device report the finger around images (default on)\n"
         "  remove              unplug the reader\n"
         "  sleep MS            pause\n";
}

ReaderOptions parseReaderArguments(const std::vector<std::string>& arguments,
                                   const char* socketVariable) {
  ReaderOptions options;
  if (socketVariable != nullptr) {
    options.socketPath = socketVariable;
  }
  std::vector<std::string> commandWords;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& word = arguments[index];
    auto value = [&]() -> const std::string& {
      if (index + 1 >= arguments.size()) {
        throw std::runtime_error("kryd-virtual-reader: " + word + " needs a value");
      }
      return arguments[++index];
    };
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--socket") {
      options.socketPath = value();
    } else if (word == "--finger") {
      options.finger = static_cast<int32_t>(parseNumber(value(), "finger", 1000000));
    } else if (word == "--size") {
      options.width = static_cast<uint32_t>(parseNumber(value(), "width", kMaxSide));
      options.height = static_cast<uint32_t>(parseNumber(value(), "height", kMaxSide));
    } else if (word == "--interval") {
      options.interval = std::chrono::milliseconds(parseNumber(value(), "interval", 3600000));
    } else if (word == "--patience") {
      options.patience = std::chrono::milliseconds(parseNumber(value(), "patience", 3600000));
    } else if (word == "--save") {
      options.saveDirectory = value();
    } else if (word.rfind("--", 0) == 0) {
      throw std::runtime_error("kryd-virtual-reader: unknown option '" + word + "'");
    } else {
      commandWords.push_back(word);
    }
  }
  for (std::size_t index = 0; index < commandWords.size();) {
    options.commands.push_back(takeCommand(commandWords, index));
  }
  if (!options.help && options.socketPath.empty()) {
    throw std::runtime_error(
        "kryd-virtual-reader: no socket: set FP_VIRTUAL_IMAGE or give --socket");
  }
  if (options.width == 0 || options.height == 0) {
    throw std::runtime_error("kryd-virtual-reader: an impression needs a size above 0");
  }
  return options;
}

std::optional<Command> parseCommandLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  if (words.empty()) {
    return std::nullopt;
  }
  std::size_t index = 0;
  Command command = takeCommand(words, index);
  if (index != words.size()) {
    throw std::runtime_error("kryd-virtual-reader: too many words in '" + line + "'");
  }
  return command;
}

bool runCommands(const std::vector<Command>& commands, const ReaderOptions& options,
                 const Connector& connect, const ImpressionSource& impressions, uint64_t& served,
                 std::ostream& log) {
  auto sendAll = [&connect](std::initializer_list<std::vector<uint8_t>> messages) {
    std::optional<ReaderConnection> connection = connect();
    if (!connection) {
      return false;
    }
    // Sending an image then returns about when a capture has read it.
    connection->keepSendBufferSmall();
    for (const std::vector<uint8_t>& message : messages) {
      if (!connection->send(message)) {
        return false;
      }
    }
    return true;
  };
  auto serveOne = [&] {
    const std::vector<uint8_t> pixels = impressions(served);
    saveImage(options, served, pixels);
    if (!sendAll({imageMessage(options.width, options.height, pixels)})) {
      return false;
    }
    log << "image " << served << " taken" << std::endl;
    ++served;
    return true;
  };
  for (const Command& command : commands) {
    bool sent = true;
    switch (command.kind) {
      case Command::Kind::Image:
        sent = serveOne();
        break;
      case Command::Kind::Serve:
        while (serveOne()) {
          std::this_thread::sleep_for(options.interval);
        }
        return false;
      case Command::Kind::Retry:
        sent = sendAll({retryMessage(command.value)});
        break;
      case Command::Kind::Error:
        sent = sendAll({errorMessage(command.value)});
        break;
      case Command::Kind::Finger:
        // A new connection turns the device's own finger reports back on; ours need them off.
        sent = sendAll({automaticFingerMessage(false), fingerMessage(command.value != 0)});
        break;
      case Command::Kind::AutomaticFinger:
        sent = sendAll({automaticFingerMessage(command.value != 0)});
        break;
      case Command::Kind::Remove:
        sent = sendAll({removalMessage()});
        break;
      case Command::Kind::Sleep:
        std::this_thread::sleep_for(std::chrono::milliseconds(command.value));
        break;
    }
    if (!sent) {
      return false;
    }
  }
  return true;
}

}  // namespace virtual_reader
