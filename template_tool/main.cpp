#include <iostream>

#include "enrollment.h"
#include "process_heap.h"
#include "run.h"

namespace {

// About the heap one conversion of a 500 dpi image needs. Help, version and
// usage answers use almost no heap, so they start without the prefault.
constexpr std::size_t kPrefaultBytes = std::size_t{1} << 20;

void prepareForConversion() { prepareProcessHeap(kPrefaultBytes); }

}  // namespace

int main(int argc, char** argv) {
  return runTool(argc, argv, linkedTemplateLibrary(), std::cout, std::cerr, prepareForConversion);
}
