#include "enrollment.h"

#include <gtest/gtest.h>

namespace qelo {
namespace {

FingerView viewWith(uint8_t quality, std::size_t minutiae) {
  FingerView view;
  view.width = 100;
  view.height = 100;
  view.quality = quality;
  view.minutiae.assign(minutiae, Minutia{10, 10, 0.0, MinutiaType::Ending, 50});
  return view;
}

TEST(Enrollment, ChoosesTheImpressionWithTheHighestQualityTimesMinutiae) {
  EXPECT_EQ(bestImpression({viewWith(50, 10), viewWith(40, 20), viewWith(90, 5)}), 1u);
  EXPECT_EQ(bestImpression({viewWith(50, 10), viewWith(50, 10)}), 0u);
  EXPECT_EQ(bestImpression({}), 0u);
}

TEST(Enrollment, TagsTheResultWithTheFingerPosition) {
  Enrollment enrollment(4, 2);
  EXPECT_FALSE(enrollment.result());
  ASSERT_TRUE(enrollment.add(viewWith(30, 3)));
  ASSERT_TRUE(enrollment.add(viewWith(60, 8)));
  std::optional<FingerView> result = enrollment.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->fingerPosition, 4);
  EXPECT_EQ(result->minutiae.size(), 8u);
}

TEST(Enrollment, TakesNoMoreImagesThanAnnounced) {
  Enrollment enrollment(0, 2);
  EXPECT_TRUE(enrollment.add(viewWith(30, 3)));
  EXPECT_TRUE(enrollment.add(viewWith(30, 3)));
  EXPECT_FALSE(enrollment.add(viewWith(30, 3)));
  EXPECT_EQ(enrollment.count(), 2u);
}

}  // namespace
}  // namespace qelo
