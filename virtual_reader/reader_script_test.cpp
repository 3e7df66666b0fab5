// SPDX-License-Identifier: MIT
#include "reader_script.h"

#include <gtest/gtest.h>

#include <cstring>

#include "reader_protocol.h"

namespace virtual_reader {
namespace {

using Kind = Command::Kind;

// Covers each command kind once, with options first and the socket taken from the variable's
// value. Commands without an argument must keep the value 0.
TEST(ReaderArguments, ReadOptionsAndCommandsInTurn) {
  const ReaderOptions options = parseReaderArguments(
      {"--size", "320", "360", "--interval", "50", "image", "retry", "2", "finger", "on", "error",
       "5", "auto", "off", "sleep", "10", "remove", "serve"},
      "/run/reader.sock");
  EXPECT_EQ(options.socketPath, "/run/reader.sock");
  EXPECT_EQ(options.width, 320u);
  EXPECT_EQ(options.height, 360u);
  EXPECT_EQ(options.interval.count(), 50);
  const std::vector<std::pair<Kind, int32_t>> expected = {
      {Kind::Image, 0},           {Kind::Retry, 2},  {Kind::Finger, 1}, {Kind::Error, 5},
      {Kind::AutomaticFinger, 0}, {Kind::Sleep, 10}, {Kind::Remove, 0}, {Kind::Serve, 0}};
  // An assertion that ends the test here keeps the loop below from indexing past a shorter list.
  ASSERT_EQ(options.commands.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(options.commands[index].kind, expected[index].first) << index;
    EXPECT_EQ(options.commands[index].value, expected[index].second) << index;
  }
}

// Each case breaks one rule, and all but the first give a socket so that its check cannot be what
// throws. Width 5001 is one above kMaxSide, while 0 passes parseNumber and is caught by the later
// size check.
TEST(ReaderArguments, RejectWhatTheDeviceCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    const char* socket;
    const char* message;
  };
  const Case kCases[] = {
      {{"image"}, nullptr, "kryd-virtual-reader: no socket: set FP_VIRTUAL_IMAGE or give --socket"},
      {{"--size", "5001", "10"}, "s", "kryd-virtual-reader: bad width '5001'"},
      {{"--size", "0", "10"}, "s", "kryd-virtual-reader: an impression needs a size above 0"},
      {{"retry", "4"}, "s", "kryd-virtual-reader: bad retry code '4'"},
      {{"retry"}, "s", "kryd-virtual-reader: retry needs a code"},
      {{"finger", "maybe"}, "s", "kryd-virtual-reader: expected on or off, not 'maybe'"},
      {{"press"}, "s", "kryd-virtual-reader: unknown command 'press'"},
      {{"--speed", "2"}, "s", "kryd-virtual-reader: unknown option '--speed'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      parseReaderArguments(c.arguments, c.socket);
      // Reached only if nothing was thrown; it records a failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      // Compares the whole text, because main prints it to the user as it is.
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Blanks around and between words are ignored, a blank line gives no command, and a second command
// on the line is an error.
TEST(ReaderCommandLines, TakeOneCommandALine) {
  EXPECT_FALSE(parseCommandLine("   ").has_value());
  const std::optional<Command> command = parseCommandLine(" error  5 ");
  // The value is dereferenced below, so the test must stop here if there is none.
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->kind, Kind::Error);
  EXPECT_EQ(command->value, 5);
  EXPECT_THROW(parseCommandLine("image image"), std::runtime_error);
}

// Two pixels after the 8-byte header make 10 bytes, with the first pixel at offset 8. The integers
// are copied back in native order, just as header() wrote them.
TEST(ReaderProtocol, WritesTwoNativeIntegersBeforeTheImageRows) {
  const std::vector<uint8_t> message = imageMessage(2, 1, {7, 9});
  ASSERT_EQ(message.size(), 10u);
  int32_t header[2];
  std::memcpy(header, message.data(), sizeof header);
  EXPECT_EQ(header[0], 2);
  EXPECT_EQ(header[1], 1);
  EXPECT_EQ(message[8], 7);
  EXPECT_EQ(message[9], 9);
  // The temporary vector lives until the end of this statement, so its data is still valid during
  // the copy.
  std::memcpy(header, retryMessage(3).data(), sizeof header);
  EXPECT_EQ(header[0], -1);
  EXPECT_EQ(header[1], 3);
  std::memcpy(header, removalMessage().data(), sizeof header);
  EXPECT_EQ(header[0], -5);
}

}  // namespace
}  // namespace virtual_reader
