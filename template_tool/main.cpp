#include <malloc.h>

#include <iostream>

#include "enrollment.h"
#include "run.h"

int main(int argc, char** argv) {
  // The extractor's image planes are a few hundred KiB each. Served from the
  // heap instead of fresh mappings, memory one stage frees is reused by the
  // next instead of being faulted in page by page again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
  return runTool(argc, argv, linkedTemplateLibrary(), std::cout, std::cerr);
}
