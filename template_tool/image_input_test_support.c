/* Test support for the image decoders: the decoder that read every PNG file
   before the two of png_decoder.h, as their reference, and a JPEG encoder.
   Their functions are kept to this file, apart from the image decoder the
   tool links, which reads no PNG files. */
#include "image_input_test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

unsigned char* referencePngDecode(const unsigned char* data, int size, int* width, int* height,
                                  int* channels) {
  return stbi_load_from_memory(data, size, width, height, channels, 0);
}

void referencePngFree(unsigned char* pixels) { stbi_image_free(pixels); }

static void appendToFile(void* context, void* data, int size) {
  fwrite(data, 1, (size_t)size, (FILE*)context);
}

int writeJpeg(FILE* file, int width, int height, int channels, const unsigned char* pixels,
              int quality) {
  return stbi_write_jpg_to_func(appendToFile, file, width, height, channels, pixels, quality);
}
