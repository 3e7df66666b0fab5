/* SPDX-License-Identifier: MIT */
/* The image decoder for the formats that have no decoder of their own here
   (BMP, TGA, GIF, HDR, PIC, PGM and PPM), compiled into the tool itself:
   a process that converts one image then loads one shared library fewer.
   PNG, JPEG and PSD files go to decoders made for them, which hold up against
   damaged and hostile files; this one's are left out.

   The decoder's only calls into the maths library are ldexp (for the
   exponent of a Radiance HDR pixel) and pow (for its gamma conversion to
   8 bits); they go to the tool's own versions instead. */
#include <math.h>
#include <stdlib.h>

#include "decoder_maths.h"

#define STBI_NO_PNG
#define STBI_NO_JPEG
#define STBI_NO_PSD
/* The template library takes no side above 4096 pixels: larger ones are
   refused before any pixel memory is taken (image_input.h). */
#define STBI_MAX_DIMENSIONS 4096
/* Zeroed memory: a file cut short leaves the pixels it lacks black instead of
   whatever the memory held. Fresh pages come zeroed, so large images cost
   nothing more. */
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)

/* math.h is in already, so the macros rename only the decoder's calls. */
#define ldexp decoderScale
#define pow decoderPower
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#undef ldexp
#undef pow
