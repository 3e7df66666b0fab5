// SPDX-License-Identifier: MIT
#include "bozorth3_judge.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "iso_record.h"

extern char** environ;

namespace benchmark_support {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
// Pairs per run of the program: its lists hold at most 10000 lines by default, two per pair.
constexpr std::size_t kPairsPerRun = 4000;

// Runs `arguments` (the program first) with standard output into `output` and standard
// error into `errors`; true when it exits with status 0. No shell sees the arguments.
bool run(const std::vector<std::string>& arguments, const fs::path& output,
         const fs::path& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string bozorth3Text(const qelo::FingerView& view) {
  const std::optional<qelo::FingerView> record = qelo::parseIsoRecord(qelo::writeIsoRecord(view));
  std::string text;
  if (!record) return text;
  for (const qelo::Minutia& m : record->minutiae) {
    const long degrees = static_cast<long>(m.angle * 180.0 / kPi + 1e-9) % 360;
    text += std::to_string(m.x) + ' ' + std::to_string(m.y) + ' ' + std::to_string(degrees) + ' ' +
            std::to_string(m.quality) + '\n';
  }
  return text;
}

Bozorth3Judge::Bozorth3Judge(fs::path program, fs::path folder)
    : program_(std::move(program)), folder_(std::move(folder)) {}

Bozorth3Judge::Bozorth3Judge(Bozorth3Judge&& other) noexcept
    : program_(std::move(other.program_)),
      folder_(std::exchange(other.folder_, fs::path())),
      empty_(std::move(other.empty_)) {}

Bozorth3Judge::~Bozorth3Judge() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::optional<Bozorth3Judge> Bozorth3Judge::open(const fs::path& program, std::string& error) {
  if (!fs::is_regular_file(program) || access(program.c_str(), X_OK) != 0) {
    error = program.string() + ": not an executable file";
    return std::nullopt;
  }
  std::string pattern = (fs::temp_directory_path() / "bozorth3-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a scratch folder for bozorth3's files";
    return std::nullopt;
  }
  Bozorth3Judge judge(fs::absolute(program), pattern);
  // A print of twenty minutiae on a spiral must match itself.
  qelo::FingerView probe;
  probe.width = 300;
  probe.height = 300;
  for (int i = 0; i < 20; ++i) {
    const double turn = 0.6 * i;
    probe.minutiae.push_back({150 + static_cast<int>(std::lround((20 + 5 * i) * std::cos(turn))),
                              150 + static_cast<int>(std::lround((20 + 5 * i) * std::sin(turn))),
                              std::fmod(1.3 * i, 2 * kPi), qelo::MinutiaType::Ending, 50});
  }
  judge.add(probe);
  const std::optional<std::vector<double>> self = judge.score({{0, 0}}, error);
  judge.empty_.clear();
  if (!self) return std::nullopt;
  if (self->front() <= 0.0) {
    error = program.string() + ": does not match a print with itself";
    return std::nullopt;
  }
  return judge;
}

fs::path Bozorth3Judge::fileOf(std::size_t view) const {
  return folder_ / (std::to_string(view) + ".xyt");
}

std::size_t Bozorth3Judge::add(const qelo::FingerView& view) {
  const std::size_t number = empty_.size();
  const std::string text = bozorth3Text(view);
  std::ofstream(fileOf(number), std::ios::binary) << text;
  empty_.push_back(text.empty());
  return number;
}

std::optional<std::vector<double>> Bozorth3Judge::score(
    const std::vector<std::pair<std::size_t, std::size_t>>& pairs, std::string& error) const {
  std::vector<double> scores(pairs.size(), 0.0);
  std::vector<std::size_t> scored;  // the pairs the program sees: both views have minutiae
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!empty_.at(pairs[i].first) && !empty_.at(pairs[i].second)) scored.push_back(i);
  }
  const fs::path mates = folder_ / "mates.lis";
  const fs::path output = folder_ / "scores.txt";
  const fs::path errors = folder_ / "errors.txt";
  for (std::size_t begin = 0; begin < scored.size(); begin += kPairsPerRun) {
    const std::size_t end = std::min(scored.size(), begin + kPairsPerRun);
    {
      std::ofstream list(mates);
      for (std::size_t k = begin; k < end; ++k) {
        list << fileOf(pairs[scored[k]].first).string() << '\n'
             << fileOf(pairs[scored[k]].second).string() << '\n';
      }
    }
    // -m1: y downwards and angles counter-clockwise as displayed; -b: no cap on the
    // number of score lines.
    if (!run({program_.string(), "-m1", "-b", "-M", mates.string()}, output, errors)) {
      error = program_.string() + " failed: " + firstLine(errors);
      return std::nullopt;
    }
    std::ifstream in(output);
    for (std::size_t k = begin; k < end; ++k) {
      long value = 0;
      if (!(in >> value)) {
        error = program_.string() + " printed fewer scores than pairs: " + firstLine(errors);
        return std::nullopt;
      }
      scores[scored[k]] = static_cast<double>(value);
    }
  }
  return scores;
}

}  // namespace benchmark_support
