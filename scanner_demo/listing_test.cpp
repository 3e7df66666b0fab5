// SPDX-License-Identifier: MIT
#include "listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_scanner_api.h"

namespace {

struct ScannerLineCase {
  size_t number;
  std::string name;
  int32_t id;
  std::string expected;
};

const ScannerLineCase kScannerLines[] = {
    {1, "Alpha", 7, "  1. Alpha      - ID: 7"},
    {2, "TenLetters", -3, "  2. TenLetters - ID: -3"},
    {3, "TwelveLetter", 0, "  3. TwelveLetter - ID: 0"},
    {12, "", 5, " 12.            - ID: 5"},
    {1000, "Beta", 2147483647, "1000. Beta       - ID: 2147483647"},
    {4, std::string(32, 'n'), 9, "  4. " + std::string(32, 'n') + " - ID: 9"},
    {5, std::string(40, 'm'), 1, "  5. " + std::string(32, 'm') + " - ID: 1"},
};

TEST(ScannerLine, AlignsNumberAndNameAndEndsAtThirtyTwoBytes) {
  for (const ScannerLineCase& c : kScannerLines) {
    SCOPED_TRACE(testing::Message() << "name '" << c.name << "'");
    EXPECT_EQ(scannerLine(c.number, makeScanner(c.name, c.id)), c.expected);
  }
}

TEST(AdapterLine, PadsTheNameAndShowsANullName) {
  EXPECT_EQ(adapterLine(1, "Sim"), "  1. Sim       ");
  EXPECT_EQ(adapterLine(2, "Long adapter name"), "  2. Long adapter name");
  EXPECT_EQ(adapterLine(1000, nullptr), "1000. (null)    ");
}

TEST(PrintScannerList, NumbersEveryLineAgainRightAligned) {
  std::ostringstream out;
  printScannerList({makeScanner("TwelveLetter", 1), makeScanner("B", 2)}, out);
  EXPECT_EQ(out.str(), "  1. TwelveLetter - ID: 1\n  2. B          - ID: 2\n");
}

class ListingTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fakeProtocolFaults(), std::vector<std::string>{}); }

  FakeLibrary& fake_ = resetFakeLibrary();
  ScannerApi api_ = fakeScannerApi();
  std::ostringstream out_;
};

TEST_F(ListingTest, GetScannerListAsksForTheCountThenTheRecords) {
  fake_.scanners = {makeScanner("A", 1), makeScanner("B", 2)};
  const ScannerList scanners = getScannerList(api_, out_);
  ASSERT_EQ(scanners.size(), 2u);
  EXPECT_EQ(scanners[1].id, 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(fakeCalls(),
            (std::vector<std::string>{"listScanners(null, 0)", "listScanners(array, 2)"}));
}

TEST_F(ListingTest, GetScannerListStopsAtAFailingFirstCall) {
  fake_.listScannersAnswers = {{-5, 0}};
  EXPECT_TRUE(getScannerList(api_, out_).empty());
  EXPECT_EQ(out_.str(), "Error forming scanner list! Error code: -5\n");
  EXPECT_EQ(fakeCalls().size(), 1u);
}

TEST_F(ListingTest, GetScannerListReportsAFailingSecondCall) {
  fake_.scanners = {makeScanner("A", 1)};
  fake_.listScannersAnswers = {{0, 1}, {6, 1}};
  EXPECT_TRUE(getScannerList(api_, out_).empty());
  EXPECT_EQ(out_.str(), "Error forming scanner list! Error code: 6\n");
}

TEST_F(ListingTest, GetScannerListMakesTheSecondCallWithANullArrayForACountOfZero) {
  fake_.scanners = {makeScanner("A", 1)};
  fake_.listScannersAnswers = {{0, 0}, {0, 1}};
  const ScannerList scanners = getScannerList(api_, out_);
  EXPECT_EQ(fakeCalls(),
            (std::vector<std::string>{"listScanners(null, 0)", "listScanners(null, 0)"}));
  // The second count decides; the record it did not fill stays zeroed.
  ASSERT_EQ(scanners.size(), 1u);
  EXPECT_EQ(scanners[0].id, 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ListingTest, GetScannerListReportsNoScannersFromTheSecondCount) {
  fake_.scanners = {makeScanner("A", 1)};
  fake_.listScannersAnswers = {{0, 1}, {0, 0}};
  EXPECT_TRUE(getScannerList(api_, out_).empty());
  EXPECT_EQ(out_.str(), "No scanners detected!\n");
}

TEST_F(ListingTest, GetScannerListCutsOrGrowsToTheSecondCount) {
  fake_.scanners = {makeScanner("A", 1), makeScanner("B", 2)};
  fake_.listScannersAnswers = {{0, 2}, {0, 3}};
  const ScannerList scanners = getScannerList(api_, out_);
  ASSERT_EQ(scanners.size(), 3u);
  EXPECT_EQ(scanners[2].id, 0);
  EXPECT_EQ(scanners[2].name[0], '\0');
}

TEST_F(ListingTest, GetScannerListReportsACountTooLargeToHold) {
  fake_.listScannersAnswers = {{0, ~uint64_t{0}}};
  EXPECT_TRUE(getScannerList(api_, out_).empty());
  EXPECT_EQ(out_.str(),
            "Error forming scanner list! Not enough memory for 18446744073709551615 entries\n");
  EXPECT_EQ(fakeCalls().size(), 1u);
}

TEST_F(ListingTest, GetAdapterListMakesNoSecondCallForACountOfZero) {
  fake_.listAdaptersAnswers = {{0, 0}};
  EXPECT_TRUE(getAdapterList(api_, /*all=*/true, out_).empty());
  EXPECT_EQ(out_.str(), "No adapters detected!\n");
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"listAdapters(all, null, 0)"}));
}

TEST_F(ListingTest, GetAdapterListGivesNothingSilentlyForASecondCountOfZero) {
  fake_.adapters = {"One"};
  fake_.listAdaptersAnswers = {{0, 1}, {0, 0}};
  EXPECT_TRUE(getAdapterList(api_, /*all=*/false, out_).empty());
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"listAdapters(loaded, null, 0)",
                                                   "listAdapters(loaded, array, 1)"}));
}

TEST_F(ListingTest, GetAdapterListReportsEitherFailingCall) {
  fake_.adapters = {"One"};
  fake_.listAdaptersAnswers = {{3, 1}};
  EXPECT_TRUE(getAdapterList(api_, false, out_).empty());
  fake_.listAdaptersAnswers = {{0, 1}, {-1, 1}};
  EXPECT_TRUE(getAdapterList(api_, false, out_).empty());
  EXPECT_EQ(out_.str(),
            "Error forming adapter list! Error code: 3\n"
            "Error forming adapter list! Error code: -1\n");
}

TEST_F(ListingTest, GetAdapterListGrowsWithNullNamesToTheSecondCount) {
  fake_.adapters = {"One"};
  fake_.listAdaptersAnswers = {{0, 1}, {0, 2}};
  const AdapterList adapters = getAdapterList(api_, true, out_);
  printAdapterList(adapters, out_);
  EXPECT_EQ(out_.str(), "  1. One       \n  2. (null)    \n");
}

struct ChoiceCase {
  const char* line;
  std::optional<size_t> expected;
};

const ChoiceCase kChoices[] = {
    {"1\n", 0},  {" 2\n", 1},   {"2 please\n", 1}, {"2x\n", 1}, {"0\n", {}},           {"-1\n", {}},
    {"3\n", {}}, {"abc\n", {}}, {"\n", {}},        {"", {}},    {"12345678901\n", {}},
};

TEST(ChooseScanner, AcceptsNumbersFromOneToTheListLength) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(testing::Message() << "line '" << c.line << "'");
    std::istringstream in(c.line);
    std::ostringstream out;
    EXPECT_EQ(chooseScanner("Pick: ", 2, in, out), c.expected);
    EXPECT_EQ(out.str(), c.expected ? "Pick: " : "Pick: Invalid scanner number! Try again.\n");
  }
}

}  // namespace
