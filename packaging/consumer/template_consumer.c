/* SPDX-License-Identifier: MIT */
/* Makes a template of a striped picture through libqelo from C, and prints its
   length once it holds a finger minutiae record. */
#include <qelo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 256, kHeight = 256 };

int main(void) {
  static unsigned char pixels[kWidth * kHeight];
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      /* Slanted ridges about nine pixels apart. */
      pixels[y * kWidth + x] = ((x + y / 3) / 9 + y / 97) % 2 ? 40 : 210;
    }
  }
  if (PS_InitQELO() != 0) return 1;
  uint32_t size = 0;
  int status = PS_Enroll(pixels, kWidth, kHeight, NULL, &size);
  unsigned char* record = status == 0 && size > 0 ? calloc(size, 1) : NULL;
  if (record != NULL) status = PS_Enroll(pixels, kWidth, kHeight, record, &size);
  int valid = record != NULL && status == 0 && memcmp(record, "FMR", 4) == 0;
  if (valid) printf("template of %u bytes\n", (unsigned)size);
  free(record);
  PS_UninitQELO();
  return valid ? 0 : 1;
}
