/* The image decoder, compiled into the tool itself: a process that converts
   one image then loads one shared library fewer. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
