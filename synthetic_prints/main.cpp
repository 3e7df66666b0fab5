// SPDX-License-Identifier: MIT
#include <exception>
#include <iostream>

#include "synthetic_prints/command_line.h"
#include "synthetic_prints/synth_print.h"

int main(int argc, char** argv) {
  try {
    synth::runSynthPrint(synth::parseCommandLine(argc, argv), std::cout);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "synth-print: " << error.what() << std::endl;
    return 1;
  }
}
