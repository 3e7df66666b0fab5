/* The image decoder, compiled into the tool itself: a process that converts
   one image then loads one shared library fewer.

   The decoder's only calls into the maths library are ldexp (for the
   exponent of a Radiance HDR pixel) and pow (for its gamma conversion to
   8 bits); they go to the tool's own versions instead. */
#include <math.h>

#include "decoder_maths.h"

/* math.h is in already, so the macros rename only the decoder's calls. */
#define ldexp decoderScale
#define pow decoderPower
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#undef ldexp
#undef pow
