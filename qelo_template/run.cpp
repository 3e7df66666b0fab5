// SPDX-License-Identifier: MIT
#include "run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "match_decision.h"
#include "matcher.h"
#include "overlay.h"
#include "record_description.h"
#include "template_file.h"

#ifndef QELO_TEMPLATE_VERSION
// Runs one parsed command and turns its outcome into an exit status. runTool parses the arguments
// and hands them to runCommand, which shows a record, compares a probe with one template or a
// folder of them, or draws an overlay. Failures travel as exceptions up to runTool, which prints
// them to the error stream and returns the failure status. For matching, both sides are brought to
// 500 dpi before they are scored, and the score is held against a threshold derived from the
// requested false match rate.
#define QELO_TEMPLATE_VERSION "unknown"
#endif

namespace qelo_template {
namespace {

namespace fs = std::filesystem;

// Fixes four decimals, so 0.5 becomes "0.5000"; snprintf cuts off whatever would not fit the
// buffer.
std::string scoreText(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", score);
  return text;
}

void writeThreshold(std::ostream& out, double threshold, double falseMatchRate) {
  out << "threshold " << scoreText(threshold) << " at a false match rate of "
      << describeFalseMatchRate(falseMatchRate) << "\n";
}

// The templates of a folder in name order, leaving out files that hold none
// and the probe itself.
std::vector<std::pair<std::string, qelo::FingerView>> readGallery(const std::string& folder,
                                                                  const std::string& probe,
                                                                  std::size_t& skipped) {
  std::vector<fs::path> files;
  std::error_code error;
  // The error code overloads keep the walk from throwing. A failed open or step ends the loop and
  // is reported after it, while an entry whose type cannot be read is passed over, since increment
  // sets the code afresh.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file(error)) files.push_back(entry->path());
  }
  if (error) throw std::runtime_error(folder + ": cannot read the folder");
  // Directory order is unspecified; sorting makes the gallery order repeatable.
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, qelo::FingerView>> gallery;
  skipped = 0;
  for (const fs::path& file : files) {
    std::error_code ignored;
    // Compares file identity, not path text, so the probe is left out however its path is spelled,
    // while a copy of it under another name stays in. If the comparison fails it yields false and
    // the file is kept. A probe of "-" came from standard input and has no file to leave out.
    if (probe != "-" && fs::equivalent(file, probe, ignored)) continue;
    try {
      gallery.emplace_back(file.string(), viewAt500Dpi(readTemplateFile(file.string())));
    } catch (const std::runtime_error&) {
      ++skipped;
    }
  }
  // Also reached when the probe is the folder's only template.
  if (gallery.empty()) throw std::runtime_error(folder + ": no templates in the folder");
  return gallery;
}

int matchOne(const Command& command, const qelo::FingerView& probe, double threshold,
             std::ostream& out) {
  const double score = qelo::matchScore(probe, viewAt500Dpi(readTemplateFile(command.paths[1])));
  // A score equal to the threshold counts as a match; the folder ranking uses the same rule.
  const bool match = score >= threshold;
  out << "score " << scoreText(score) << "\n";
  writeThreshold(out, threshold, command.falseMatchRate);
  out << (match ? "match" : "no match") << "\n";
  return match ? kStatusSuccess : kStatusNoMatch;
}

int matchFolder(const Command& command, const qelo::FingerView& probe, double threshold,
                std::ostream& out) {
  std::size_t skipped = 0;
  const auto gallery = readGallery(command.paths[1], command.paths[0], skipped);
  const std::vector<RankedTemplate> ranking = rankGallery(probe, gallery);
  out << "compared with " << gallery.size() << " templates";
  if (skipped > 0) out << " (" << skipped << " other files skipped)";
  out << "\n";
  writeThreshold(out, threshold, command.falseMatchRate);
  out << "rank  score   decision  template\n";
  // A top of 0 means no limit; a larger number than there are templates shows them all.
  const std::size_t shown =
      command.top == 0 ? ranking.size() : std::min<std::size_t>(ranking.size(), command.top);
  char line[64];
  for (std::size_t i = 0; i < shown; ++i) {
    const bool match = ranking[i].score >= threshold;
    // Only the fixed-width columns go through the buffer; the name is streamed after it, so a long
    // path is not cut off.
    std::snprintf(line, sizeof line, "%4zu  %.4f  %-8s  ", i + 1, ranking[i].score,
                  match ? "match" : "no match");
    out << line << ranking[i].name << "\n";
  }
  // Relies on rankGallery putting the best score first. The status depends on that entry alone,
  // not on how many rows were shown.
  const bool anyMatch = !ranking.empty() && ranking.front().score >= threshold;
  return anyMatch ? kStatusSuccess : kStatusNoMatch;
}

int match(const Command& command, std::ostream& out) {
  const qelo::FingerView probe = viewAt500Dpi(readTemplateFile(command.paths[0]));
  const double threshold = scoreThreshold(command.falseMatchRate);
  std::error_code error;
  // A path that does not exist is no directory either, so it goes on to matchOne, where reading it
  // reports the error.
  if (fs::is_directory(command.paths[1], error)) return matchFolder(command, probe, threshold, out);
  return matchOne(command, probe, threshold, out);
}

int overlay(const Command& command, std::ostream& out) {
  const qelo::IsoRecord record = readTemplateFile(command.paths[0]);
  const GreyImage image = readGreyImage(command.paths[1]);
  // Takes the view in the record's own coordinates, without the 500 dpi scaling used for matching.
  // It refers into `record`, which must outlive it.
  const qelo::FingerView& view = record.views.front().view;
  writePng(command.paths[2], drawOverlay(image, view, command.scale));
  out << "wrote " << command.paths[2] << ": " << view.minutiae.size() << " minutiae over "
      << image.width << " x " << image.height << " pixels, enlarged " << command.scale
      << " times\n";
  return kStatusSuccess;
}

}  // namespace

int runCommand(const Command& command, std::ostream& out) {
  switch (command.action) {
    case Action::Help:
      out << command.helpText;
      return kStatusSuccess;
    case Action::Version:
      out << "qelo-template " << QELO_TEMPLATE_VERSION << "\n";
      return kStatusSuccess;
    case Action::Show: {
      // The record is read completely before anything is written, so a bad file leaves `out`
      // empty.
      const qelo::IsoRecord record = readTemplateFile(command.paths[0]);
      if (command.json) {
        writeRecordJson(out, record);
      } else {
        writeRecordText(out, record);
      }
      return kStatusSuccess;
    }
    case Action::Match:
      return match(command, out);
    case Action::Overlay:
      return overlay(command, out);
  }
  // Reached only by an action that has no case above.
  return kStatusFailure;
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  try {
    const int status = runCommand(parseCommandLine(arguments), out);
    // A result that never reached its reader (a full disk, a closed pipe) is no success.
    if (!out.flush()) throw std::runtime_error("cannot write the output");
    return status;
  } catch (const UsageError& error) {
    // The bare usage, when no command was given, reads better without a prefix.
    const std::string text = error.what();
    // rfind with position 0 tests for a prefix only. The line end is added only where the message
    // lacks one, so usage text that already ends in a newline gets no blank line.
    errors << (text.rfind("Usage:", 0) == 0 ? "" : "qelo-template: ") << text
           << (text.empty() || text.back() != '\n' ? "\n" : "");
  } catch (const std::exception& error) {
    errors << "qelo-template: " << error.what() << "\n";
  }
  errors.flush();
  return kStatusFailure;
}

}  // namespace qelo_template
