#include "image_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ChannelCase {
  std::vector<unsigned char> decoded;
  int channels;
  std::vector<unsigned char> expected;
};

const ChannelCase kChannelCases[] = {
    {{7, 8, 9}, 1, {7, 8, 9}},                        // grey
    {{7, 200, 8, 0, 9, 255}, 2, {7, 8, 9}},           // grey and alpha: alpha ignored
    {{10, 1, 2, 10, 3, 4}, 3, {10, 10}},              // RGB: red only, green and blue ignored
    {{250, 0, 0, 0, 5, 255, 255, 255}, 4, {250, 5}},  // RGBA
    {{42, 43, 44, 45}, 4, {42}},                      // 1 x 1
};

TEST(FirstChannel, KeepsTheFirstByteOfEachPixel) {
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels");
    const std::size_t pixelCount = c.decoded.size() / static_cast<std::size_t>(c.channels);
    EXPECT_EQ(firstChannel(c.decoded.data(), pixelCount, c.channels), c.expected);
  }
}

class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "image_input_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path write(const std::string& name, const std::string& content) const {
    const fs::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path directory_;
};

std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no exception";
}

TEST_F(ImageFiles, RejectsTheFirstPathThatIsNoRegularFile) {
  const fs::path image = write("a.pgm", "P5\n1 1\n255\n\x01");
  const fs::path missing = directory_ / "missing.pgm";
  fs::create_symlink(image, directory_ / "link.pgm");

  EXPECT_NO_THROW(checkImagePaths({image, directory_ / "link.pgm"}));
  EXPECT_EQ(messageOf([&] {
              checkImagePaths({image, directory_, missing});
            }),
            "Bad image file or path: " + directory_.string());
  EXPECT_EQ(messageOf([&] {
              checkImagePaths({image, missing});
            }),
            "Bad image file or path: " + missing.string());
  EXPECT_EQ(messageOf([&] { checkImagePaths({"/dev/null"}); }),
            "Bad image file or path: /dev/null");
}

TEST_F(ImageFiles, ReadsRowsTopFirst) {
  const fs::path image =
      write("rows.pgm", std::string("P5\n3 2\n255\n", 11) + "\x01\x02\x03\x04\x05\x06");
  const FingerprintImage decoded = readImage(image);
  EXPECT_EQ(decoded.width, 3);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.pixels, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ImageFiles, ReportsAFileThatIsNoImage) {
  const fs::path text = write("notes.png", "not an image");
  EXPECT_EQ(messageOf([&] { readImage(text); }),
            "Failed to read an image from file: " + text.string());
  const fs::path missing = directory_ / "gone.png";
  EXPECT_EQ(messageOf([&] { readImage(missing); }),
            "Failed to read an image from file: " + missing.string());
}

}  // namespace
