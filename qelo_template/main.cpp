// SPDX-License-Identifier: MIT
#include <iostream>
#include <string>
#include <vector>

#include "run.h"

// Passes the arguments after the program's name to runTool and exits with its result.
int main(int argc, char** argv) {
  return qelo_template::runTool(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                std::cerr);
}
