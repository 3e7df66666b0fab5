/* SPDX-License-Identifier: MIT */
/* Test support for the image decoders: the decoder that read every PNG and
   PSD file before png_decoder.h and psd_decoder.h, as their reference, and a
   JPEG encoder. The reference decoder's functions are kept to this file, apart
   from the image decoder the tool links, which reads neither format. */
#include "image_input_test_support.h"

#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_PSD
#include <stb_image.h>

unsigned char* referencePngDecode(const unsigned char* data, int size, int* width, int* height,
                                  int* channels) {
  return stbi_load_from_memory(data, size, width, height, channels, 0);
}

unsigned char* referencePsdDecode(const unsigned char* data, int size, int* width, int* height,
                                  int* channels) {
  return stbi_load_from_memory(data, size, width, height, channels, 0);
}

void referencePngFree(unsigned char* pixels) { stbi_image_free(pixels); }

/* The JPEG library's encoder, as stb's wrote them: chroma at full resolution
   from quality 91 up, halved both ways below. (stb's own encoder shifts a
   signed buffer past its sign bit, which the sanitizer build stops at.) */
int writeJpeg(FILE* file, int width, int height, int channels, const unsigned char* pixels,
              int quality) {
  struct jpeg_compress_struct info;
  struct jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = (JDIMENSION)width;
  info.image_height = (JDIMENSION)height;
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (channels == 3 && quality > 90) {
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = (size_t)width * (size_t)channels;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = (JSAMPROW)(pixels + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 1;
}
