#include <iostream>

#include "enrollment.h"
#include "process_heap.h"
#include "run.h"

// About the heap one conversion of a 500 dpi image needs.
constexpr std::size_t kPrefaultBytes = std::size_t{1} << 20;

int main(int argc, char** argv) {
  prepareProcessHeap(kPrefaultBytes);
  return runTool(argc, argv, linkedTemplateLibrary(), std::cout, std::cerr);
}
