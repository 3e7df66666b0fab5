/* SPDX-License-Identifier: MIT */
/* Lists the scanners of the scanner library from C. */
#include <kryd.h>
#include <stdio.h>

int main(void) {
  KRYDScanner scanners[8];
  uint64_t count = 8;
  if (listScanners(scanners, &count) != kKrydSuccess || count > 8) return 1;
  for (uint64_t i = 0; i < count; ++i) {
    printf("%d %.32s\n", (int)scanners[i].id, scanners[i].name);
  }
  bool present = false;
  return isFingerOnScanner(NULL, &present) == kKrydSuccess ? 0 : 1;
}
