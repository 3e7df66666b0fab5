// SPDX-License-Identifier: MIT
#include "enrollment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "template_text.h"
#include "test_support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// What the fake release does when the guard calls it.
enum class Release { Succeeds, Fails, ThrowsStandard, ThrowsOther };

Release releaseBehaviour = Release::Succeeds;
int releaseCalls = 0;

int fakeInit() { return 0; }
int fakeEnroll(const unsigned char*, int32_t, int32_t, unsigned char* buffer, uint32_t* size) {
  if (buffer == nullptr) {
    *size = 2;
  } else {
    buffer[0] = 0xab;
    buffer[1] = 0x01;
  }
  return 0;
}
int fakeEnrollInit(void**, uint32_t, int32_t) { return 1; }
int fakeEnrollUpdate(void*, const unsigned char*, int32_t, int32_t) { return 1; }
int fakeEnrollGetCount(void*, uint32_t*) { return 1; }
int fakeEnrollFinal(void*, unsigned char*, uint32_t*) { return 1; }
int fakeUninit() {
  ++releaseCalls;
  switch (releaseBehaviour) {
    case Release::Succeeds:
      return 0;
    case Release::Fails:
      return 7;
    case Release::ThrowsStandard:
      throw std::runtime_error("release went wrong");
    case Release::ThrowsOther:
      throw 42;
  }
  return 0;
}

const TemplateLibrary kFakeLibrary{fakeInit,         fakeEnroll,         fakeEnrollInit,
                                   fakeEnrollUpdate, fakeEnrollGetCount, fakeEnrollFinal,
                                   fakeUninit};

// A stream buffer that takes no character.
struct RefusingBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
};

class ReleaseGuard : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = test_support::makeTemporaryFolder("enrollment_test.");
    image_ = directory_ / "print.pgm";
    std::ofstream(image_, std::ios::binary) << "P5\n2 1\n255\n\x10\x20";
    outputFormat = "plain";
    releaseCalls = 0;
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
  fs::path image_;
};

struct GuardCase {
  Release release;
  const char* out;
  const char* errors;
};

const GuardCase kGuardCases[] = {
    {Release::Succeeds, "ab01\n", ""},
    {Release::Fails, "ab01\nPS_UninitQELO failed\n", ""},
    {Release::ThrowsStandard, "ab01\n", "release went wrong\n"},
    {Release::ThrowsOther, "ab01\n", "An error occured in scope guard\n"},
};

TEST_F(ReleaseGuard, ReleasesOnceAndReportsEveryOutcomeOfTheRelease) {
  for (const GuardCase& c : kGuardCases) {
    SCOPED_TRACE(testing::Message() << "release behaviour " << static_cast<int>(c.release));
    releaseBehaviour = c.release;
    releaseCalls = 0;
    std::ostringstream out;
    std::ostringstream errors;
    processImages(kFakeLibrary, {image_}, 0, out, errors);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(errors.str(), c.errors);
    EXPECT_EQ(releaseCalls, 1);
  }
}

TEST_F(ReleaseGuard, LetsOnlyTheFirstFailureLeave) {
  releaseBehaviour = Release::ThrowsStandard;
  std::ostringstream out;
  std::ostringstream errors;
  try {
    processImages(kFakeLibrary, {image_, directory_}, 0, out, errors);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Bad image file or path: " + directory_.string());
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "release went wrong\n");
  EXPECT_EQ(releaseCalls, 1);
}

TEST_F(ReleaseGuard, SwallowsAFailureToReportTheRelease) {
  releaseBehaviour = Release::ThrowsOther;
  std::ostringstream out;
  RefusingBuffer refusing;
  std::ostream errors(&refusing);
  errors.exceptions(std::ios::badbit);  // every write to it throws
  EXPECT_THROW(processImages(kFakeLibrary, {directory_}, 0, out, errors), std::runtime_error);
  EXPECT_EQ(releaseCalls, 1);
}

}  // namespace
