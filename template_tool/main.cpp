// SPDX-License-Identifier: MIT
#include <iostream>

#include "enrollment.h"
#include "process_heap.h"
#include "run.h"

namespace {

// The heap one conversion of a 500 dpi image touches (about 570 KiB for
// 256 x 364 pixels), with room to spare: a page populated and never touched
// costs far less than one faulted in later. Help, version and usage answers
// use almost no heap, so they start without the prefault.
constexpr std::size_t kPrefaultBytes = std::size_t{768} << 10;

void prepareForConversion() { prepareProcessHeap(kPrefaultBytes); }

}  // namespace

int main(int argc, char** argv) {
  return runTool(argc, argv, linkedTemplateLibrary(), std::cout, std::cerr, prepareForConversion);
}
