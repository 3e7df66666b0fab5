#include <iostream>

#include "enrollment.h"
#include "run.h"

int main(int argc, char** argv) {
  return runTool(argc, argv, linkedTemplateLibrary(), std::cout, std::cerr);
}
