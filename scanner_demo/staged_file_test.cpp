// SPDX-License-Identifier: MIT
#include "staged_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/file_size_limit.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;
using file_system::Outcome;

namespace {

class StagedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = test_support::makeTemporaryFolder("staged-file-", testing::TempDir());
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string contents(const std::string& name) const {
    std::ifstream file(directory_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  static void writeText(StagedFile& file, const std::string& text) {
    file.write(text.data(), text.size());
  }

  fs::path directory_;
  StagingArea area_;
};

TEST_F(StagedFileTest, ShowsTheFileUnderItsNameOnlyOncePublished) {
  StagedFile file(directory_, area_);
  ASSERT_TRUE(file.isOpen());
  writeText(file, "whole image");
  ASSERT_TRUE(file.finish());
  // Until then it lies under a hidden name that no capture has.
  const std::vector<std::string> staged = entries();
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].front(), '.');
  EXPECT_EQ(staged[0].find("_fingerprint.jpg"), std::string::npos);

  EXPECT_EQ(file.publishAs(directory_ / "0_fingerprint.jpg"), Outcome::Done);
  EXPECT_EQ(entries(), std::vector<std::string>{"0_fingerprint.jpg"});
  EXPECT_EQ(contents("0_fingerprint.jpg"), "whole image");
}

TEST_F(StagedFileTest, WritesEverythingThatPassesThroughItsBuffer) {
  const std::string large(200 * 1024 + 7, 'j');
  StagedFile file(directory_, area_);
  for (char byte : large) file.write(&byte, 1);
  ASSERT_TRUE(file.finish());
  ASSERT_EQ(file.publishAs(directory_ / "image"), Outcome::Done);
  EXPECT_EQ(contents("image"), large);
}

struct TakenCase {
  const char* what;
  void (*make)(const fs::path& name);
  bool link = false;
};

// Each makes an entry under the name after the file was staged, as another program
// might between the search for a free name and the renaming.
const TakenCase kTakenNames[] = {
    {"file", [](const fs::path& name) { std::ofstream(name) << "earlier"; }},
    {"directory", [](const fs::path& name) { fs::create_directory(name); }},
    {"link to a file",
     [](const fs::path& name) {
       std::ofstream(name.parent_path() / "target") << "earlier";
       fs::create_symlink("target", name);
     },
     true},
    {"broken link", [](const fs::path& name) { fs::create_symlink("missing", name); }, true},
    {"looping link", [](const fs::path& name) { fs::create_symlink(name.filename(), name); }, true},
};

TEST_F(StagedFileTest, ANameTakenMeanwhileIsLeftAsItIsAndAnotherCanBeUsed) {
  for (const TakenCase& c : kTakenNames) {
    SCOPED_TRACE(c.what);
    if (c.link && !test_support::kSymbolicLinks) continue;  // test_support::kNoSymbolicLinks
    fs::remove_all(directory_);
    fs::create_directory(directory_);
    const fs::path taken = directory_ / "0_fingerprint.jpg";
    StagedFile file(directory_, area_);
    writeText(file, "new image");
    ASSERT_TRUE(file.finish());
    c.make(taken);
    const fs::file_type typeBefore = fs::symlink_status(taken).type();

    EXPECT_EQ(file.publishAs(taken), Outcome::NameTaken);
    EXPECT_EQ(fs::symlink_status(taken).type(), typeBefore);
    EXPECT_FALSE(fs::exists(directory_ / "missing"));  // not written through
    if (fs::exists(directory_ / "target")) {
      EXPECT_EQ(contents("target"), "earlier");
    }
    if (typeBefore == fs::file_type::regular) {
      EXPECT_EQ(contents("0_fingerprint.jpg"), "earlier");
    }

    EXPECT_EQ(file.publishAs(directory_ / "1_fingerprint.jpg"), Outcome::Done);
    EXPECT_EQ(contents("1_fingerprint.jpg"), "new image");
  }
}

TEST_F(StagedFileTest, LeavesNoTemporaryFileOnAnyWayOut) {
  {
    StagedFile unfinished(directory_, area_);
    writeText(unfinished, "half");
  }
  {
    StagedFile neverNamed(directory_, area_);
    writeText(neverNamed, "whole");
    ASSERT_TRUE(neverNamed.finish());
  }
  {
    StagedFile namedTooEarly(directory_, area_);
    writeText(namedTooEarly, "half");
    EXPECT_EQ(namedTooEarly.publishAs(directory_ / "0_fingerprint.jpg"), Outcome::Failed);
  }
  {
    StagedFile renameFails(directory_, area_);
    ASSERT_TRUE(renameFails.finish());
    EXPECT_EQ(renameFails.publishAs(directory_ / "missing" / "0_fingerprint.jpg"), Outcome::Failed);
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

// Writes 256 KiB under a 4 KiB file size limit; true when that was reported and
// nothing was left.
bool failedWriteLeavesNothing(const fs::path& directory, StagingArea& area) {
  test_support::limitFileSize(4096);
  bool finished = true;
  {
    StagedFile file(directory, area);
    file.write(std::string(size_t{256} * 1024, 'x').data(), size_t{256} * 1024);
    finished = file.finish();
  }
  return !finished && fs::is_empty(directory);
}

TEST_F(StagedFileTest, AFailedWriteIsReportedAndLeavesNothing) {
  if (!test_support::kFileSizeLimit) GTEST_SKIP() << test_support::kNoFileSizeLimit;
  EXPECT_EXIT(std::exit(failedWriteLeavesNothing(directory_, area_) ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

TEST_F(StagedFileTest, CannotBeCreatedInAFolderThatDoesNotExist) {
  StagedFile file(directory_ / "missing", area_);
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.finish());
  EXPECT_EQ(file.publishAs(directory_ / "0_fingerprint.jpg"), Outcome::Failed);
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(StagedFileTest, AnAbandonedAreaTakesItsFilesAwayAndRefusesThemTheirNames) {
  StagedFile file(directory_, area_);
  writeText(file, "half");
  area_.abandon();
  // The name goes at once on POSIX; on Windows without POSIX deletion (wine) once the
  // writer closes the file, which the checks below see.
#ifndef _WIN32
  EXPECT_TRUE(fs::is_empty(directory_));
#endif

  // The writer's thread goes on unaware, and fails at the end.
  writeText(file, " and the rest");
  EXPECT_TRUE(file.finish());
  EXPECT_EQ(file.publishAs(directory_ / "0_fingerprint.jpg"), Outcome::Failed);
  EXPECT_FALSE(StagedFile(directory_, area_).isOpen());
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(StagedFileTest, AbandoningLeavesAPublishedFileAlone) {
  {
    StagedFile file(directory_, area_);
    writeText(file, "whole");
    ASSERT_TRUE(file.finish());
    ASSERT_EQ(file.publishAs(directory_ / "0_fingerprint.jpg"), Outcome::Done);
    area_.abandon();
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"0_fingerprint.jpg"});
  EXPECT_EQ(contents("0_fingerprint.jpg"), "whole");
}

}  // namespace
