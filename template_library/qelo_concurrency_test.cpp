// SPDX-License-Identifier: MIT
// Independent calls from several threads at once, run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qelo.h"
#include "test_images.h"

namespace {

using qelo::test::TestImage;

std::vector<uint8_t> enroll(const TestImage& image) {
  uint32_t size = 0;
  if (PS_Enroll(image.pixels.data(), image.width, image.height, nullptr, &size) != 0) return {};
  std::vector<uint8_t> bytes(size, 0);
  if (PS_Enroll(image.pixels.data(), image.width, image.height, bytes.data(), &size) != 0) return {};
  return bytes;
}

TEST(QeloConcurrency, ThreadsEnrollingAtOnceGetTheRecordsOfSingleCalls) {
  ASSERT_EQ(PS_InitQELO(), 0);
  const TestImage images[] = {
      qelo::test::dislocationImage(160, 160, 9.0, 0.4, 80.0, 80.0, qelo::MinutiaType::Ending),
      qelo::test::dislocationImage(160, 160, 8.0, 2.0, 70.0, 90.0, qelo::MinutiaType::Bifurcation),
  };
  std::vector<uint8_t> expected[2] = {enroll(images[0]), enroll(images[1])};
  std::vector<uint8_t> results[4];
  uint32_t counts[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      results[t] = enroll(images[t % 2]);
      void* handle = nullptr;
      if (PS_EnrollInit(&handle, 1, 1) != 0) return;
      if (PS_EnrollUpdate(handle, images[t % 2].pixels.data(), 160, 160) != 0) return;
      PS_EnrollGetCount(handle, &counts[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(results[t], expected[t % 2]);
    EXPECT_EQ(counts[t], 1u);
  }
  EXPECT_EQ(PS_UninitQELO(), 0);
}

// Enrolls both images into `handle` and returns the fused record; empty on any failure.
std::vector<uint8_t> finalRecord(void* handle) {
  uint32_t size = 0;
  if (PS_EnrollFinal(handle, nullptr, &size) != 0) return {};
  std::vector<uint8_t> bytes(size, 0);
  if (PS_EnrollFinal(handle, bytes.data(), &size) != 0) return {};
  return bytes;
}

void* enrollBoth(const TestImage (&images)[2]) {
  void* handle = nullptr;
  if (PS_EnrollInit(&handle, 2, 2) != 0) return nullptr;
  for (const TestImage& image : images) {
    if (PS_EnrollUpdate(handle, image.pixels.data(), image.width, image.height) != 0) return nullptr;
  }
  return handle;
}

TEST(QeloConcurrency, ThreadsFusingAtOnceGetTheRecordOfOneThread) {
  ASSERT_EQ(PS_InitQELO(), 0);
  const TestImage images[2] = {
      qelo::test::dislocationImage(160, 160, 9.0, 0.4, 80.0, 80.0, qelo::MinutiaType::Ending),
      qelo::test::dislocationImage(160, 160, 9.0, 0.5, 84.0, 78.0, qelo::MinutiaType::Ending),
  };
  const std::vector<uint8_t> expected = finalRecord(enrollBoth(images));
  ASSERT_FALSE(expected.empty());
  // Two threads share one handle, two more fuse handles of their own.
  void* shared = enrollBoth(images);
  std::vector<uint8_t> results[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] { results[t] = finalRecord(t < 2 ? shared : enrollBoth(images)); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<uint8_t>& result : results) EXPECT_EQ(result, expected);
  EXPECT_EQ(PS_UninitQELO(), 0);
}

}  // namespace
