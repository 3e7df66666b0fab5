// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RgbePixel {
  unsigned char red;
  unsigned char green;
  unsigned char blue;
  unsigned char exponent;
};

// A Radiance HDR file of flat (not run-length encoded) pixels.
std::vector<unsigned char> hdrFile(const std::vector<RgbePixel>& pixels, int width) {
  const int height = static_cast<int>(pixels.size()) / width;
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                             " +X " + std::to_string(width) + "\n";
  std::vector<unsigned char> bytes(header.begin(), header.end());
  for (const RgbePixel& pixel : pixels) {
    bytes.insert(bytes.end(), {pixel.red, pixel.green, pixel.blue, pixel.exponent});
  }
  return bytes;
}

struct Decoded {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> values;
};

Decoded decode(const std::vector<unsigned char>& file) {
  Decoded decoded;
  std::unique_ptr<unsigned char, void (*)(void*)> pixels(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &decoded.width,
                            &decoded.height, &decoded.channels, 0),
      stbi_image_free);
  if (pixels) {
    decoded.values.assign(pixels.get(), pixels.get() + decoded.width * decoded.height * 3);
  }
  return decoded;
}

// The 8-bit value of one HDR channel: the mantissa scaled by its exponent,
// raised to 1/2.2 and rounded, in the float steps of the decoder with the C
// library's own ldexp and pow.
unsigned char referenceGrey(unsigned char mantissa, unsigned char exponent) {
  if (exponent == 0) return 0;
  const auto scale = static_cast<float>(std::ldexp(1.0f, exponent - 136));
  const float linear = mantissa * scale;
  float z = static_cast<float>(std::pow(linear, 1.0f / 2.2f)) * 255 + 0.5f;
  if (z < 0) z = 0;
  if (z > 255) z = 255;
  return static_cast<unsigned char>(static_cast<int>(z));
}

TEST(HdrDecoding, GivesTheGreyValuesOfAGammaOfOneOverTwoPointTwo) {
  struct Case {
    RgbePixel pixel;
    unsigned char expected;
  };
  const Case kCases[] = {
      {{128, 128, 128, 129}, 255},  // 1.0
      {{255, 255, 255, 140}, 255},  // far above 1: clipped
      {{128, 128, 128, 128}, 186},  // 0.5^(1/2.2) = 0.7297
      {{128, 128, 128, 122}, 28},   // 2^-7: 0.1099
      {{0, 0, 0, 128}, 0},
      {{200, 200, 200, 0}, 0},  // exponent 0 is black whatever the mantissa
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "mantissa " << int{c.pixel.red} << " exponent " << int{c.pixel.exponent});
    const Decoded decoded = decode(hdrFile({c.pixel}, 1));
    ASSERT_EQ(decoded.channels, 3);
    ASSERT_EQ(decoded.values.size(), 3u);
    EXPECT_EQ(decoded.values[0], c.expected);
  }
}

TEST(HdrDecoding, MatchesTheCLibrarysPowerOnEveryMantissaAndExponent) {
  // Every mantissa in each channel, over exponents from black to clipped.
  constexpr int kWidth = 256;
  std::vector<RgbePixel> pixels;
  for (int exponent = 96; exponent <= 140; ++exponent) {
    for (int x = 0; x < kWidth; ++x) {
      pixels.push_back({static_cast<unsigned char>(x), static_cast<unsigned char>(255 - x),
                        static_cast<unsigned char>((x * 7) & 0xFF),
                        static_cast<unsigned char>(exponent)});
    }
  }
  const Decoded decoded = decode(hdrFile(pixels, kWidth));
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, 45);
  ASSERT_EQ(decoded.channels, 3);
  int mismatches = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const RgbePixel& p = pixels[i];
    const unsigned char mantissas[] = {p.red, p.green, p.blue};
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const unsigned char expected = referenceGrey(mantissas[channel], p.exponent);
      if (decoded.values[i * 3 + channel] != expected && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel " << i << " channel " << channel << ": "
                      << int{decoded.values[i * 3 + channel]} << " instead of " << int{expected};
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A grey PGM file of the values 0 to 255.
std::vector<unsigned char> everyGreyFile() {
  const std::string header = "P5\n256 1\n255\n";
  std::vector<unsigned char> bytes(header.begin(), header.end());
  for (int grey = 0; grey < 256; ++grey) bytes.push_back(static_cast<unsigned char>(grey));
  return bytes;
}

// Reading 8-bit pixels as floats raises them to a gamma with the same power
// function, and there its result is kept to float precision, not 8 bits.
TEST(HdrDecoding, PowerAgreesWithTheCLibraryToFloatPrecision) {
  const std::vector<unsigned char> file = everyGreyFile();
  for (float gamma : {2.2f, 1.0f / 2.2f, 0.7f, 3.5f, 12.0f}) {
    SCOPED_TRACE(testing::Message() << "gamma " << gamma);
    stbi_ldr_to_hdr_gamma(gamma);
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<float, void (*)(void*)> values(
        stbi_loadf_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                               &channels, 1),
        stbi_image_free);
    ASSERT_TRUE(values);
    ASSERT_EQ(width, 256);
    int mismatches = 0;
    for (int grey = 0; grey < 256; ++grey) {
      const auto expected =
          static_cast<float>(std::pow(static_cast<float>(grey) / 255.0f, gamma) * 1.0f);
      if (values.get()[grey] != expected && ++mismatches <= 5) {
        ADD_FAILURE() << "grey " << grey << ": " << values.get()[grey] << " instead of "
                      << expected;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  stbi_ldr_to_hdr_gamma(2.2f);
}

}  // namespace
