// SPDX-License-Identifier: MIT
// Writes a small image file for the black-box tests of qelo-cli.
//
//   write_test_image FILE WIDTH HEIGHT CHANNELS HEX [--16bit]
//
// HEX holds WIDTH x HEIGHT x CHANNELS byte values, rows top first. The format
// follows the extension of FILE: .png, .bmp, .tga or .jpg (quality 100).
// With --16bit a PNG of 16-bit samples is written, each value v as v * 257,
// which a decoder reducing to 8 bits turns back into v.

#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Exported by the stb library beside the writers, though its header declares
// it only inside the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength,
                                             int quality);

namespace {

uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::string bigEndian(uint32_t value) {
  std::string bytes(4, '\0');
  for (int index = 0; index < 4; ++index) {
    bytes[static_cast<std::size_t>(index)] = static_cast<char>((value >> (24 - 8 * index)) & 0xffu);
  }
  return bytes;
}

std::string chunk(const std::string& type, const std::string& data) {
  return bigEndian(static_cast<uint32_t>(data.size())) + type + data +
         bigEndian(crc32(type + data));
}

bool writePng16(const char* file, int width, int height, int channels,
                const std::vector<unsigned char>& values) {
  const char colourTypes[] = {0, 0, 4, 2, 6};
  std::string header =
      bigEndian(static_cast<uint32_t>(width)) + bigEndian(static_cast<uint32_t>(height));
  header += std::string{16, colourTypes[channels], 0, 0, 0};

  std::vector<unsigned char> rows;
  const std::size_t rowLength =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index % rowLength == 0) {
      rows.push_back(0);  // no filter
    }
    rows.push_back(values[index]);
    rows.push_back(values[index]);
  }
  int compressedLength = 0;
  unsigned char* compressed =
      stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &compressedLength, 8);
  if (compressed == nullptr) {
    return false;
  }
  const std::string data(reinterpret_cast<char*>(compressed),
                         static_cast<std::size_t>(compressedLength));
  std::free(compressed);

  std::ofstream out(file, std::ios::binary);
  out << "\x89PNG\r\n\x1a\n" << chunk("IHDR", header) << chunk("IDAT", data) << chunk("IEND", "");
  return static_cast<bool>(out.flush());
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: write_test_image FILE WIDTH HEIGHT CHANNELS HEX [--16bit]\n";
    return 2;
  }
  const std::string file = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const int channels = std::atoi(argv[4]);
  const std::string hex = argv[5];
  const bool sixteenBits = argc > 6 && std::strcmp(argv[6], "--16bit") == 0;

  std::vector<unsigned char> values;
  for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
    values.push_back(static_cast<unsigned char>(std::stoul(hex.substr(index, 2), nullptr, 16)));
  }
  if (width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
      values.size() != static_cast<std::size_t>(width * height * channels)) {
    std::cerr << "write_test_image: " << values.size() << " values do not fill " << width << " x "
              << height << " x " << channels << "\n";
    return 2;
  }

  bool written = false;
  if (sixteenBits) {
    written = writePng16(file.c_str(), width, height, channels, values);
  } else if (endsWith(file, ".png")) {
    written = stbi_write_png(file.c_str(), width, height, channels, values.data(), 0) != 0;
  } else if (endsWith(file, ".bmp")) {
    written = stbi_write_bmp(file.c_str(), width, height, channels, values.data()) != 0;
  } else if (endsWith(file, ".tga")) {
    written = stbi_write_tga(file.c_str(), width, height, channels, values.data()) != 0;
  } else if (endsWith(file, ".jpg")) {
    written = stbi_write_jpg(file.c_str(), width, height, channels, values.data(), 100) != 0;
  }
  if (!written) {
    std::cerr << "write_test_image: cannot write " << file << "\n";
    return 1;
  }
  return 0;
}
