// SPDX-License-Identifier: MIT
#include "run.h"

#include <exception>

#include "command_line.h"
#include "template_text.h"

namespace {

int perform(const CommandLine& commandLine, const TemplateLibrary& library, std::ostream& out,
            std::ostream& errors, void (*beforeConversion)()) {
  switch (commandLine.action) {
    case Action::Help:
      printUsage(out, commandLine.programName);
      return 0;
    case Action::Usage:
      printUsage(out, commandLine.programName);
      return 1;
    case Action::Version:
      printVersion(out);
      return 0;
    case Action::Convert:
      break;
  }
  if (beforeConversion != nullptr) beforeConversion();
  outputFormat = commandLine.format;
  processImages(library, commandLine.images, commandLine.fingerPosition, out, errors);
  return 0;
}

}  // namespace

int runTool(int argc, const char* const* argv, const TemplateLibrary& library, std::ostream& out,
            std::ostream& errors, void (*beforeConversion)()) {
  try {
    return perform(parseCommandLine(argc, argv), library, out, errors, beforeConversion);
  } catch (const std::exception& error) {
    out << error.what() << std::endl;  // message lines always flush
    return -1;
  }
}
