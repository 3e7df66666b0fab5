// SPDX-License-Identifier: MIT
#include "image_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "test_support/file_size_limit.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

class ImageFileTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = test_support::makeTemporaryFolder("image-file-", testing::TempDir());
  }
  void TearDown() override { fs::remove_all(directory_); }

  void touch(const std::string& name) { std::ofstream(directory_ / name) << "x"; }

  std::vector<unsigned char> contents(const std::string& name) {
    std::ifstream file(directory_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path directory_;
  std::ostringstream out_;
  std::vector<uint8_t> image_ = std::vector<uint8_t>(40 * 30, 0x7f);
};

TEST_F(ImageFileTest, NextNameIsTheFirstFreeNumber) {
  EXPECT_EQ(nextImageFileName(directory_), "0_fingerprint.jpg");
  touch("1_fingerprint.jpg");
  EXPECT_EQ(nextImageFileName(directory_), "0_fingerprint.jpg");  // a gap is used first
  touch("0_fingerprint.jpg");
  EXPECT_EQ(nextImageFileName(directory_), "2_fingerprint.jpg");
  EXPECT_EQ(nextImageFileName(directory_, 5), "5_fingerprint.jpg");
}

TEST_F(ImageFileTest, NextNameSkipsADirectoryAndALinkToAnExistingEntry) {
  if (!test_support::kSymbolicLinks) GTEST_SKIP() << test_support::kNoSymbolicLinks;
  fs::create_directory(directory_ / "0_fingerprint.jpg");
  touch("target");
  fs::create_symlink("target", directory_ / "1_fingerprint.jpg");
  EXPECT_EQ(nextImageFileName(directory_), "2_fingerprint.jpg");
}

TEST_F(ImageFileTest, NextNameCountsABrokenOrLoopingLinkAsTaken) {
  if (!test_support::kSymbolicLinks) GTEST_SKIP() << test_support::kNoSymbolicLinks;
  fs::create_symlink("missing", directory_ / "0_fingerprint.jpg");
  fs::create_symlink("1_fingerprint.jpg", directory_ / "1_fingerprint.jpg");
  EXPECT_EQ(nextImageFileName(directory_), "2_fingerprint.jpg");
}

TEST_F(ImageFileTest, NextNameFailsWhenTheQueryFails) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows under wine reports a name too long for the file system as absent";
#endif
  // A name component longer than any file system allows makes the query fail.
  EXPECT_EQ(nextImageFileName(directory_ / std::string(300, 'd')), std::nullopt);
}

TEST_F(ImageFileTest, SavesNumberedJpegFilesOneAfterTheOther) {
  saveImage(image_.data(), 40, 30, out_, directory_);
  saveImage(image_.data(), 40, 30, out_, directory_);
  EXPECT_EQ(out_.str(), "Image saved in 0_fingerprint.jpg\nImage saved in 1_fingerprint.jpg\n");
  const std::vector<unsigned char> jpeg = contents("1_fingerprint.jpg");
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

TEST_F(ImageFileTest, NeverWritesThroughADanglingLink) {
  if (!test_support::kSymbolicLinks) GTEST_SKIP() << test_support::kNoSymbolicLinks;
  fs::create_symlink(directory_ / "elsewhere", directory_ / "0_fingerprint.jpg");
  saveImage(image_.data(), 40, 30, out_, directory_);
  EXPECT_EQ(out_.str(), "Image saved in 1_fingerprint.jpg\n");
  EXPECT_FALSE(fs::exists(directory_ / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(directory_ / "0_fingerprint.jpg"));
}

TEST_F(ImageFileTest, NeverWritesThroughALoopingLink) {
  if (!test_support::kSymbolicLinks) GTEST_SKIP() << test_support::kNoSymbolicLinks;
  fs::create_symlink("0_fingerprint.jpg", directory_ / "0_fingerprint.jpg");
  saveImage(image_.data(), 40, 30, out_, directory_);
  EXPECT_EQ(out_.str(), "Image saved in 1_fingerprint.jpg\n");
  EXPECT_EQ(fs::read_symlink(directory_ / "0_fingerprint.jpg"), "0_fingerprint.jpg");
}

TEST_F(ImageFileTest, LeavesNothingButTheNumberedFile) {
  saveImage(image_.data(), 40, 30, out_, directory_);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"0_fingerprint.jpg"});
}

// Saves under a 512-byte file size limit, as on a full disk; true when the save was
// reported as failed and left nothing. For a child process of a death test only: the
// limit holds for the whole process.
bool saveFailingPartWayLeavesNothing(const std::vector<uint8_t>& image, const fs::path& directory) {
  test_support::limitFileSize(512);
  std::ostringstream out;
  saveImage(image.data(), 40, 30, out, directory);
  return out.str() == "Failed to save fingerprint image\n" && fs::is_empty(directory);
}

TEST_F(ImageFileTest, AWriteThatFailsPartWayLeavesNoFile) {
  if (!test_support::kFileSizeLimit) GTEST_SKIP() << test_support::kNoFileSizeLimit;
  EXPECT_EXIT(std::exit(saveFailingPartWayLeavesNothing(image_, directory_) ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

struct SizeCase {
  uint64_t width;
  uint64_t height;
};

TEST_F(ImageFileTest, RefusesSizesABaselineJpegCannotHold) {
  const SizeCase kSizes[] = {{65536, 1}, {1, 65536}, {uint64_t{1} << 32, 1}, {~uint64_t{0}, 1}};
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::ostringstream out;
    saveImage(image_.data(), c.width, c.height, out, directory_);
    EXPECT_EQ(out.str(), "Failed to save fingerprint image\n");
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(ImageFileTest, ReportsAFailedQueryAsAFailedSave) {
  saveImage(image_.data(), 40, 30, out_, directory_ / std::string(300, 'd'));
  EXPECT_EQ(out_.str(), "Failed to save fingerprint image\n");
}

TEST_F(ImageFileTest, ReportsADirectoryThatCannotBeWritten) {
  saveImage(image_.data(), 40, 30, out_, directory_ / "missing");
  EXPECT_EQ(out_.str(), "Failed to save fingerprint image\n");
}

}  // namespace
