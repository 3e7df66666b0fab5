/* SPDX-License-Identifier: MIT */
#ifndef IMAGE_INPUT_TEST_SUPPORT_H
#define IMAGE_INPUT_TEST_SUPPORT_H
/* Test support for the image decoders (image_input_test_support.c). */

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The pixels of the PNG file in `data`, `channels` bytes each, as the file
   holds them, by the reference decoder; null when it cannot decode them.
   Free with referencePngFree. */
unsigned char* referencePngDecode(const unsigned char* data, int size, int* width, int* height,
                                  int* channels);
void referencePngFree(unsigned char* pixels);

/* The same for the PSD file in `data` (`channels` is 4); free with
   referencePngFree. */
unsigned char* referencePsdDecode(const unsigned char* data, int size, int* width, int* height,
                                  int* channels);

/* Writes `pixels` (rows top first, `channels` bytes each) as a baseline JPEG
   file of `quality` 1 to 100 to `file`; 0 on failure. */
int writeJpeg(FILE* file, int width, int height, int channels, const unsigned char* pixels,
              int quality);

#ifdef __cplusplus
}
#endif

#endif
