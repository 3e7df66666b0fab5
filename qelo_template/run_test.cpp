// SPDX-License-Identifier: MIT
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "overlay.h"
#include "test_records.h"

namespace qelo_template {
namespace {

namespace fs = std::filesystem;

// Runs the tool end to end through runTool, with real files in the test folder and string streams
// for output and errors. Each test writes the files it needs, calls runWith and checks the status
// together with the exact or partial text of both streams. Records come from testView, where equal
// seeds give equal records and different seeds stand for unrelated fingers, so the seed decides
// whether two files should match.
struct Outcome {
  int status;
  std::string out;
  std::string errors;
};

Outcome runWith(const std::vector<std::string>& arguments) {
  std::ostringstream out, errors;
  const int status = runTool(arguments, out, errors);
  return {status, out.str(), errors.str()};
}

std::string recordFile(const std::string& name, unsigned seed) {
  return writeTestFile(name, asString(qelo::writeIsoRecord(testView(seed))));
}

TEST(Run, ShowsARecordOrSaysInOneLineWhatIsWrong) {
  const Outcome shown = runWith({"show", recordFile("show.fmr", 1)});
  EXPECT_EQ(shown.status, kStatusSuccess);
  EXPECT_EQ(shown.out.rfind("finger minutiae record, ISO/IEC 19794-2:2005, 270 bytes\n", 0), 0u);

  std::vector<uint8_t> bytes = qelo::writeIsoRecord(testView(1));
  // The record holds 40 minutiae, so announcing 200 points past its end.
  bytes[27] = 200;  // more minutiae than the record holds
  const std::string bad = writeTestFile("bad.fmr", asString(bytes));
  const Outcome invalid = runWith({"show", "--json", bad});
  EXPECT_EQ(invalid.status, kStatusFailure);
  // Nothing may reach the output before the record has been read successfully.
  EXPECT_EQ(invalid.out, "");
  EXPECT_EQ(invalid.errors, "qelo-template: " + bad +
                                ": finger view 1 announces 200 minutiae, more than the record "
                                "has room for\n");
}

TEST(Run, MatchesOneToOneWithStatusForTheDecision) {
  const std::string probe = recordFile("probe.fmr", 5);
  const Outcome same = runWith({"match", probe, recordFile("same.fmr", 5)});
  EXPECT_EQ(same.status, kStatusSuccess);
  EXPECT_NE(same.out.find("\nthreshold "), std::string::npos);
  // The newline before "match" matters: without it the text would also be found inside "no match".
  // No rate is given, so this also pins the default, 1/10000 = 0.01 %.
  EXPECT_NE(same.out.find("at a false match rate of 1 in 10000 (0.01 %)\nmatch\n"),
            std::string::npos);
  const Outcome other = runWith({"match", probe, recordFile("other.fmr", 6)});
  EXPECT_EQ(other.status, kStatusNoMatch);
  EXPECT_NE(other.out.find("\nno match\n"), std::string::npos);
}

TEST(Run, MatchesRecordsOfMoreThan128Minutiae) {
  const std::string many =
      writeTestFile("many.fmr", asString(qelo::writeIsoRecord(testView(7, 200))));
  const Outcome outcome = runWith({"match", many, many});
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.errors;
  // The output opens with the score, which is the form for two files; a folder would begin with
  // "compared with".
  EXPECT_EQ(outcome.out.rfind("score ", 0), 0u);
}

TEST(Run, RanksAFolderLeavingOutTheProbeAndOtherFiles) {
  const fs::path folder = fs::path(::testing::TempDir()) / "gallery";
  // Files left by an earlier run would change the counts checked below.
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (unsigned seed : {11u, 12u, 13u}) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(folder / ("finger-" + std::to_string(seed) + ".fmr"), std::ios::binary)
        << asString(qelo::writeIsoRecord(testView(seed)));
  }
  std::ofstream(folder / "notes.txt") << "not a template\n";
  const std::string probe = (folder / "finger-12.fmr").string();
  // Same bytes as the probe but a different file, so it is not left out and should rank first.
  std::ofstream(folder / "probe-copy.fmr", std::ios::binary)
      << asString(qelo::writeIsoRecord(testView(12)));

  const Outcome ranked = runWith({"match", "--top", "2", probe, folder.string()});
  EXPECT_EQ(ranked.status, kStatusSuccess) << ranked.errors;
  // Seeds 11 and 13 and the probe's copy make 3 templates; notes.txt is the 1 skipped. The probe
  // itself is in neither count.
  EXPECT_EQ(ranked.out.rfind("compared with 3 templates (1 other files skipped)\n", 0), 0u)
      << ranked.out;
  EXPECT_NE(ranked.out.find("rank  score   decision  template\n   1  "), std::string::npos);
  // The decision is padded to 8 characters and followed by two spaces, hence five spaces after
  // "match".
  EXPECT_NE(ranked.out.find("  match     " + (folder / "probe-copy.fmr").string() + "\n   2  "),
            std::string::npos)
      << ranked.out;
  // Rank 3 would be printed right-aligned in four columns, as "   3" and two spaces.
  EXPECT_EQ(ranked.out.find("   3  "), std::string::npos);  // --top 2
}

TEST(Run, FailsInOneLineOnBadInput) {
  const fs::path empty = fs::path(::testing::TempDir()) / "empty-gallery";
  fs::create_directories(empty);
  std::ofstream(empty / "readme.txt") << "nothing here\n";
  const std::string probe = recordFile("lonely.fmr", 1);
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  // The cases fail at different stages: listing the folder, reading the second template, reading
  // the image, and parsing the command. The overlay case stops before out.png would be written.
  const Case kCases[] = {
      {{"match", probe, empty.string()},
       "qelo-template: " + empty.string() + ": no templates in the folder\n"},
      {{"match", probe, "/no/such/template"}, "qelo-template: /no/such/template: no such file\n"},
      {{"overlay", probe, "/no/such/image.png", "out.png"},
       "qelo-template: /no/such/image.png: cannot read the image\n"},
      {{"frobnicate"}, "qelo-template: unknown command 'frobnicate'; try qelo-template --help\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errors);
    const Outcome outcome = runWith(c.arguments);
    EXPECT_EQ(outcome.status, kStatusFailure);
    EXPECT_EQ(outcome.errors, c.errors);
  }
}

TEST(Run, FailsWhenTheOutputCannotBeWritten) {
  // A stream without a buffer starts in the bad state, so output is dropped and the final flush in
  // runTool reports the failure.
  std::ostream unwritable(nullptr);
  std::ostringstream errors;
  EXPECT_EQ(runTool({"show", recordFile("unwritten.fmr", 1)}, unwritable, errors), kStatusFailure);
  EXPECT_EQ(errors.str(), "qelo-template: cannot write the output\n");
}

TEST(Run, DrawsAnOverlayFile) {
  const std::string image = ::testing::TempDir() + "finger.png";
  // Three bytes per pixel: 300 * 400 * 3 = 360000. The size equals that of testView's image.
  RgbImage grey{300, 400, std::vector<uint8_t>(300 * 400 * 3, 200)};
  writePng(image, grey);
  const std::string output = ::testing::TempDir() + "finger-overlay.png";
  const Outcome drawn = runWith({"overlay", recordFile("drawn.fmr", 1), image, output});
  EXPECT_EQ(drawn.status, kStatusSuccess) << drawn.errors;
  // No scale is passed, so the factor 2 is the default.
  EXPECT_EQ(drawn.out,
            "wrote " + output + ": 40 minutiae over 300 x 400 pixels, enlarged 2 times\n");
  EXPECT_TRUE(fs::is_regular_file(output));
}

}  // namespace
}  // namespace qelo_template
