// SPDX-License-Identifier: MIT
// Tests of the shared library through its C interface, as qelo-cli calls it.
#include <gtest/gtest.h>

#include "iso_record.h"
#include "qelo.h"
#include "test_images.h"

namespace {

using qelo::test::TestImage;

TestImage fingerImage() {
  return qelo::test::dislocationImage(200, 200, 9.0, 0.4, 100.0, 100.0, qelo::MinutiaType::Ending);
}

class QeloLibrary : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PS_InitQELO(), 0); }
  void TearDown() override { PS_UninitQELO(); }

  static std::vector<uint8_t> enroll(const TestImage& image) {
    uint32_t size = 0;
    EXPECT_EQ(PS_Enroll(image.pixels.data(), image.width, image.height, nullptr, &size), 0);
    std::vector<uint8_t> bytes(size, 0);
    EXPECT_EQ(PS_Enroll(image.pixels.data(), image.width, image.height, bytes.data(), &size), 0);
    return bytes;
  }
};

TEST(QeloLibraryState, FailsEveryCallBeforeInitAndAfterUninit) {
  TestImage image = fingerImage();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before init" : "after uninit");
    uint32_t size = 0;
    void* handle = nullptr;
    EXPECT_NE(PS_Enroll(image.pixels.data(), image.width, image.height, nullptr, &size), 0);
    EXPECT_NE(PS_EnrollInit(&handle, 1, 2), 0);
    EXPECT_NE(PS_UninitQELO(), 0);
    if (round == 0) {
      ASSERT_EQ(PS_InitQELO(), 0);
      ASSERT_EQ(PS_UninitQELO(), 0);
    }
  }
}

TEST_F(QeloLibrary, ReportsTheLengthThenFillsAMinutiaeRecord) {
  TestImage image = fingerImage();
  uint32_t size = 0;
  ASSERT_EQ(PS_Enroll(image.pixels.data(), image.width, image.height, nullptr, &size), 0);
  ASSERT_GE(size, 30u);
  std::vector<uint8_t> bytes(size + 10, 0xEE);
  ASSERT_EQ(PS_Enroll(image.pixels.data(), image.width, image.height, bytes.data(), &size), 0);
  EXPECT_EQ(bytes[size], 0xEE);  // nothing written past the record
  bytes.resize(size);
  std::optional<qelo::FingerView> view = qelo::parseIsoRecord(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 200);
  EXPECT_EQ(view->fingerPosition, 0);
  EXPECT_FALSE(view->minutiae.empty());
}

TEST_F(QeloLibrary, FailsWithoutWritingWhenTheBufferIsTooSmall) {
  TestImage image = fingerImage();
  uint32_t size = 0;
  ASSERT_EQ(PS_Enroll(image.pixels.data(), image.width, image.height, nullptr, &size), 0);
  std::vector<uint8_t> bytes(size, 0xEE);
  uint32_t smaller = size - 1;
  EXPECT_NE(PS_Enroll(image.pixels.data(), image.width, image.height, bytes.data(), &smaller), 0);
  EXPECT_EQ(bytes, std::vector<uint8_t>(size, 0xEE));
}

TEST_F(QeloLibrary, RejectsBadImagesAndArguments) {
  std::vector<uint8_t> pixels(4097 * 64, 0);
  struct Case {
    const char* what;
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
  };
  const Case kCases[] = {
      {"null pixels", nullptr, 64, 64},  {"narrow", pixels.data(), 63, 64},
      {"low", pixels.data(), 64, 63},    {"wide", pixels.data(), 4097, 64},
      {"negative", pixels.data(), -64, 64}, {"zero", pixels.data(), 0, 0},
  };
  void* handle = nullptr;
  ASSERT_EQ(PS_EnrollInit(&handle, 2, 3), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    uint32_t size = 0;
    EXPECT_NE(PS_Enroll(c.pixels, c.width, c.height, nullptr, &size), 0);
    EXPECT_NE(PS_EnrollUpdate(handle, c.pixels, c.width, c.height), 0);
  }
  EXPECT_NE(PS_Enroll(pixels.data(), 64, 64, nullptr, nullptr), 0);
  uint32_t count = 99;
  ASSERT_EQ(PS_EnrollGetCount(handle, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(QeloLibrary, RejectsBadEnrollmentArguments) {
  void* handle = nullptr;
  EXPECT_NE(PS_EnrollInit(nullptr, 1, 2), 0);
  EXPECT_NE(PS_EnrollInit(&handle, 11, 2), 0);
  EXPECT_NE(PS_EnrollInit(&handle, 1, 0), 0);
  EXPECT_NE(PS_EnrollInit(&handle, 1, -3), 0);
  EXPECT_EQ(PS_EnrollInit(&handle, 10, 1), 0);
  int unknown = 0;
  uint32_t count = 0;
  uint32_t size = 0;
  EXPECT_NE(PS_EnrollGetCount(&unknown, &count), 0);
  EXPECT_NE(PS_EnrollGetCount(nullptr, &count), 0);
  EXPECT_NE(PS_EnrollGetCount(handle, nullptr), 0);
  EXPECT_NE(PS_EnrollFinal(&unknown, nullptr, &size), 0);
  EXPECT_NE(PS_EnrollFinal(handle, nullptr, &size), 0);  // no image yet
}

TEST_F(QeloLibrary, EnrollsSeveralImagesIntoOneRecordWithTheFingerPosition) {
  TestImage first = fingerImage();
  TestImage second = qelo::test::dislocationImage(220, 210, 9.0, 1.2, 110.0, 100.0,
                                                  qelo::MinutiaType::Bifurcation);
  void* handle = nullptr;
  ASSERT_EQ(PS_EnrollInit(&handle, 3, 2), 0);
  uint32_t count = 99;
  ASSERT_EQ(PS_EnrollGetCount(handle, &count), 0);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(PS_EnrollUpdate(handle, first.pixels.data(), first.width, first.height), 0);
  ASSERT_EQ(PS_EnrollUpdate(handle, second.pixels.data(), second.width, second.height), 0);
  EXPECT_NE(PS_EnrollUpdate(handle, second.pixels.data(), second.width, second.height), 0);
  ASSERT_EQ(PS_EnrollGetCount(handle, &count), 0);
  EXPECT_EQ(count, 2u);
  uint32_t size = 0;
  ASSERT_EQ(PS_EnrollFinal(handle, nullptr, &size), 0);
  std::vector<uint8_t> bytes(size, 0);
  uint32_t smaller = size - 1;
  EXPECT_NE(PS_EnrollFinal(handle, bytes.data(), &smaller), 0);
  ASSERT_EQ(PS_EnrollFinal(handle, bytes.data(), &size), 0);
  std::optional<qelo::FingerView> view = qelo::parseIsoRecord(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->fingerPosition, 3);
  EXPECT_FALSE(view->minutiae.empty());
}

TEST_F(QeloLibrary, GivesTheSameRecordForTheSameImage) {
  TestImage image = fingerImage();
  EXPECT_EQ(enroll(image), enroll(image));
}

// Both calls of the size protocol describe one image, so the library may keep
// the last record; an image of the same size must still get its own.
TEST_F(QeloLibrary, NeverAnswersOneImageWithTheRecordOfAnother) {
  const TestImage first = fingerImage();
  const TestImage second = qelo::test::dislocationImage(200, 200, 9.0, 1.2, 90.0, 110.0,
                                                        qelo::MinutiaType::Bifurcation);
  const std::vector<uint8_t> firstRecord = enroll(first);
  const std::vector<uint8_t> secondRecord = enroll(second);
  EXPECT_NE(firstRecord, secondRecord);
  EXPECT_EQ(enroll(first), firstRecord);
}

// An enrollment started after the release must not answer to the old handle,
// even where the allocator hands its memory to the new one.
TEST_F(QeloLibrary, ForgetsHandlesAtUninit) {
  const TestImage image = fingerImage();
  void* handle = nullptr;
  ASSERT_EQ(PS_EnrollInit(&handle, 1, 1), 0);
  ASSERT_EQ(PS_UninitQELO(), 0);
  ASSERT_EQ(PS_InitQELO(), 0);
  void* laterHandle = nullptr;
  ASSERT_EQ(PS_EnrollInit(&laterHandle, 1, 1), 0);
  EXPECT_NE(laterHandle, handle);
  uint32_t count = 0;
  uint32_t size = 0;
  EXPECT_NE(PS_EnrollGetCount(handle, &count), 0);
  EXPECT_NE(PS_EnrollUpdate(handle, image.pixels.data(), image.width, image.height), 0);
  EXPECT_NE(PS_EnrollFinal(handle, nullptr, &size), 0);
  ASSERT_EQ(PS_EnrollGetCount(laterHandle, &count), 0);
  EXPECT_EQ(count, 0u);
}

}  // namespace
