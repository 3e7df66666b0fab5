// SPDX-License-Identifier: MIT
// Times whole qelo-cli runs over sets of fingerprint images and reports the
// CPU time, page faults and peak memory of each run, as the kernel accounts
// them for the child process.
//
//   qelo_cli_benchmark --program QELO_CLI [--data-dir DIR] [--library-dir DIR]
//
// DIR of --data-dir holds the folders fvc2000_db2_b and fvc2000_db4_b; a folder
// that is absent is skipped with a message. --library-dir puts a folder first
// on LD_LIBRARY_PATH, so the same runs can be made against another template
// library (the test double, for example). A few images are generated as well,
// among them a large colour one that shows whether a run over 50 images holds
// more than one decoded image at a time. The first row times an empty C
// program (start_up_floor, found beside this benchmark): the floor any process
// pays at that moment, which the column "over floor" subtracts. The next row
// runs the version switch alone, the start-up that every conversion pays.

#include <fcntl.h>
#include <spawn.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "benchmark_options.h"
#include "measurement.h"

namespace fs = std::filesystem;

namespace {

using benchmark_support::median;

constexpr int kManyImages = 50;
constexpr std::size_t kStartUpRuns = 50;

struct Options {
  std::string program;
  std::string dataDirectory;
  std::string libraryDirectory;
};

struct RunResult {
  double milliseconds = 0;
  double cpuMilliseconds = 0;  // user and system time of the child: steadier on a busy machine
  long pageFaults = 0;
  long peakKibibytes = 0;
  int exitStatus = -1;
};

// How a run is started. A forked child first copies the benchmark's page
// tables and takes copy-on-write faults until it calls exec, which a conversion
// would be charged for (about a millisecond here); a spawned child shares the
// benchmark's memory until exec, so its time, CPU and faults are the program's
// own. The kernel however records the shared memory's high-water mark as the
// spawned child's peak, so peak memory is taken from forked runs, where it is
// the larger of the program's peak and the benchmark's forked copy.
enum class Start { kSpawn, kFork };

std::vector<std::string> environmentFor(const Options& options) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "LD_LIBRARY_PATH=", 16) != 0) environment.emplace_back(*variable);
  }
  if (!options.libraryDirectory.empty()) {
    environment.push_back("LD_LIBRARY_PATH=" + options.libraryDirectory);
  }
  return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs `program` with `arguments`, its output discarded.
RunResult runOnce(const Options& options, const std::string& program,
                  const std::vector<std::string>& arguments, Start start = Start::kSpawn) {
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentStrings = environmentFor(options);
  const std::vector<char*> argv = pointersTo(argumentStrings);
  const std::vector<char*> envp = pointersTo(environmentStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  const auto started = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (start == Start::kSpawn) {
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
  } else {
    child = fork();
    if (child == 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    return result;
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  result.milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
  result.peakKibibytes = usage.ru_maxrss;
  result.pageFaults = usage.ru_minflt + usage.ru_majflt;
  auto milliseconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  result.cpuMilliseconds = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A spawned run timed as above, with the peak memory of a forked run of the same arguments.
RunResult measure(const Options& options, const std::string& program,
                  const std::vector<std::string>& arguments) {
  RunResult result = runOnce(options, program, arguments, Start::kSpawn);
  result.peakKibibytes = runOnce(options, program, arguments, Start::kFork).peakKibibytes;
  return result;
}

std::vector<std::string> imagesIn(const fs::path& folder) {
  std::vector<std::string> images;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) images.push_back(entry.path().string());
  }
  std::sort(images.begin(), images.end());
  return images;
}

// A ridge-like grey or colour pattern; colour images carry the ridges in red.
std::vector<unsigned char> pattern(int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double ridge = std::sin((x * 0.21) + std::sin(y * 0.05) * 4.0);
      const auto value = static_cast<unsigned char>(127.5 + 127.0 * ridge);
      for (int channel = 0; channel < channels; ++channel) {
        pixels[static_cast<std::size_t>((y * width + x) * channels + channel)] =
            channel == 0 ? value : static_cast<unsigned char>(x ^ y);
      }
    }
  }
  return pixels;
}

std::vector<std::string> generateImages(const fs::path& folder) {
  struct Image {
    const char* name;
    int width, height, channels;
  };
  const Image kImages[] = {
      {"grey-256x364.png", 256, 364, 1},
      {"grey-500x500.jpg", 500, 500, 1},
      {"rgb-400x400.bmp", 400, 400, 3},
      {"rgba-1000x1000.png", 1000, 1000, 4},
  };
  std::vector<std::string> written;
  for (const Image& image : kImages) {
    const std::string path = (folder / image.name).string();
    const std::vector<unsigned char> pixels = pattern(image.width, image.height, image.channels);
    const std::string name = image.name;
    int saved = 0;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
      saved =
          stbi_write_png(path.c_str(), image.width, image.height, image.channels, pixels.data(), 0);
    } else if (name.compare(name.size() - 4, 4, ".jpg") == 0) {
      saved = stbi_write_jpg(path.c_str(), image.width, image.height, image.channels, pixels.data(),
                             90);
    } else {
      saved =
          stbi_write_bmp(path.c_str(), image.width, image.height, image.channels, pixels.data());
    }
    if (saved != 0) written.push_back(path);
  }
  return written;
}

void printHeading() {
  std::cout << std::left << std::setw(30) << "images" << std::right << std::setw(7) << "runs"
            << std::setw(16) << "median ms/run" << std::setw(14) << "over floor" << std::setw(12)
            << "CPU ms" << std::setw(10)
            << "faults" << std::setw(16) << "peak RSS KiB" << std::setw(16) << "median RSS KiB"
            << "  exit statuses\n";
}

// One run per entry of `runs` (each a list of arguments); prints a row of
// medians and returns the median wall-clock time. `floor` is the median of the
// baseline row, subtracted in the last column.
double reportPerRun(const Options& options, const std::string& program, const std::string& label,
                    const std::vector<std::vector<std::string>>& runs, double floor) {
  std::vector<double> times;
  std::vector<double> cpuTimes;
  std::vector<double> faults;
  std::vector<double> memory;
  long peak = 0;
  int succeeded = 0;
  for (const std::vector<std::string>& arguments : runs) {
    const RunResult result = measure(options, program, arguments);
    times.push_back(result.milliseconds);
    cpuTimes.push_back(result.cpuMilliseconds);
    faults.push_back(static_cast<double>(result.pageFaults));
    memory.push_back(static_cast<double>(result.peakKibibytes));
    peak = std::max(peak, result.peakKibibytes);
    succeeded += result.exitStatus == 0 ? 1 : 0;
  }
  const double medianTime = median(times);
  std::cout << std::left << std::setw(30) << label << std::right << std::setw(7) << runs.size()
            << std::setw(16) << std::fixed << std::setprecision(2) << medianTime << std::setw(14)
            << medianTime - floor << std::setw(12) << median(cpuTimes) << std::setw(10)
            << std::setprecision(0) << median(faults) << std::setw(16) << peak << std::setw(16)
            << median(memory) << "  " << succeeded << " x 0, "
            << runs.size() - static_cast<std::size_t>(succeeded) << " other\n";
  return medianTime;
}

std::vector<std::vector<std::string>> oneRunPerImage(const std::vector<std::string>& images) {
  std::vector<std::vector<std::string>> runs;
  for (const std::string& image : images) runs.push_back({image});
  return runs;
}

void reportOneVersusMany(const Options& options, const std::string& label,
                         const std::vector<std::string>& images) {
  std::vector<std::string> many;
  for (int index = 0; index < kManyImages; ++index) {
    many.push_back(images[static_cast<std::size_t>(index) % images.size()]);
  }
  const RunResult one = measure(options, options.program, {images.front()});
  const RunResult all = measure(options, options.program, many);
  std::cout << std::left << std::setw(30) << label << std::right << std::fixed
            << std::setprecision(2) << "1 image: " << one.milliseconds << " ms, "
            << one.peakKibibytes << " KiB, exit " << one.exitStatus << " | " << kManyImages
            << " images: " << all.milliseconds << " ms (" << all.milliseconds / kManyImages
            << " ms/image), " << all.peakKibibytes << " KiB, exit " << all.exitStatus << "\n";
}

// Nothing when the benchmark is to run, else the exit status after --help or
// a bad command line.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  namespace po = boost::program_options;
  po::options_description described("Options");
  // clang-format off
  described.add_options()
      ("program", po::value(&options.program)->value_name("QELO_CLI")->required(),
           "the qelo-cli program to time")
      ("data-dir", po::value(&options.dataDirectory)->value_name("DIR"),
           "folder that holds fvc2000_db2_b and fvc2000_db4_b")
      ("library-dir", po::value(&options.libraryDirectory)->value_name("DIR"),
           "folder put first on LD_LIBRARY_PATH");
  // clang-format on
  return benchmark_support::parseBenchmarkOptions(
      argc, argv, "qelo_cli_benchmark --program QELO_CLI [--data-dir DIR] [--library-dir DIR]",
      described, {}, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = parseOptions(argc, argv, options)) return *status;
  // A program that cannot be started would fill the tables with zeros.
  if (access(options.program.c_str(), X_OK) != 0 || fs::is_directory(options.program)) {
    std::cerr << "qelo_cli_benchmark: " << options.program << ": not an executable file\n";
    return 1;
  }
  if (!options.libraryDirectory.empty() && !fs::is_directory(options.libraryDirectory)) {
    std::cerr << "qelo_cli_benchmark: " << options.libraryDirectory << ": no such folder\n";
    return 1;
  }
  options.program = fs::absolute(options.program).string();
  if (!options.libraryDirectory.empty()) {
    options.libraryDirectory = fs::absolute(options.libraryDirectory).string();
  }
  std::cout << "qelo-cli " << options.program << "\ntemplate library: "
            << (options.libraryDirectory.empty()
                    ? "found by the program's run path"
                    : options.libraryDirectory + " first on LD_LIBRARY_PATH")
            << "\n\n";

  std::vector<std::pair<std::string, std::vector<std::string>>> sets;
  for (const char* folder : {"fvc2000_db2_b", "fvc2000_db4_b"}) {
    const fs::path path = fs::path(options.dataDirectory) / folder;
    if (options.dataDirectory.empty() || !fs::is_directory(path)) {
      std::cout << "skipped " << folder << ": no folder " << path.string() << "\n";
      continue;
    }
    sets.emplace_back(folder, imagesIn(path));
  }
  char scratchPattern[] = "/tmp/qelo-cli-benchmark.XXXXXX";
  const char* scratch = mkdtemp(scratchPattern);
  if (scratch == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  for (const std::string& image : generateImages(scratch)) {
    sets.emplace_back("generated " + fs::path(image).filename().string(),
                      std::vector<std::string>(5, image));
  }

  std::cout << "\nOne run per image:\n";
  printHeading();
  // The version switch alone: what every run pays before it reads an image.
  // The floor: a program that does nothing, started the same way. What a
  // conversion costs on top of it varies less with the machine's load than
  // the total does.
  const std::vector<std::vector<std::string>> startUpRuns(kStartUpRuns, {"-v"});
  double floor = 0;
  const std::string floorProgram =
      (fs::read_symlink("/proc/self/exe").parent_path() / "start_up_floor").string();
  if (access(floorProgram.c_str(), X_OK) == 0) {
    floor = reportPerRun(options, floorProgram, "floor: empty C program", startUpRuns, 0);
  } else {
    std::cout << "no floor: " << floorProgram << " is missing\n";
  }
  reportPerRun(options, options.program, "start-up only (-v)", startUpRuns, floor);
  for (const auto& [label, images] : sets) {
    if (!images.empty()) {
      reportPerRun(options, options.program, label, oneRunPerImage(images), floor);
    }
  }
  std::cout << "\nOne run over 1 image versus one run over " << kManyImages
            << " images (peak memory should not grow):\n";
  for (const auto& [label, images] : sets) {
    if (!images.empty()) reportOneVersusMany(options, label, images);
  }
  fs::remove_all(scratch);
  return 0;
}
