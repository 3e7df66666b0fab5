// SPDX-License-Identifier: MIT
#include "scenario.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace kryd {
namespace {

constexpr std::size_t kNameCapacity = 32;
// Generated scanners are kept as records, so their number is bounded to keep memory modest.
constexpr uint64_t kMaxGeneratedScanners = 1000000;

bool isBlank(char character) { return character == ' ' || character == '\t'; }

// The words of one line, taken from the front; `rest()` gives what follows the last word
// taken, for names that may contain blanks.
class LineWords {
 public:
  explicit LineWords(std::string_view line) : rest_(line) {}

  std::string_view next() {
    skipBlanks();
    std::size_t end = 0;
    while (end < rest_.size() && !isBlank(rest_[end])) {
      ++end;
    }
    std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return word;
  }

  /// The rest of the line after the one blank that ends the last word.
  std::string_view restAfterOneBlank() const { return rest_.empty() ? rest_ : rest_.substr(1); }

  bool atEnd() {
    skipBlanks();
    return rest_.empty();
  }

 private:
  void skipBlanks() {
    while (!rest_.empty() && isBlank(rest_.front())) {
      rest_.remove_prefix(1);
    }
  }

  std::string_view rest_;
};

// A fault of one line; the caller puts the file name and line number in front.
class LineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

template <typename Number>
Number parseNumber(std::string_view word) {
  Number value{};
  const char* end = word.data() + word.size();
  auto [stop, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || error != std::errc() || stop != end) {
    throw LineError("bad number " + quoted(word));
  }
  return value;
}

// Rejects what follows the last expected word of a line.
void expectEnd(LineWords& words) {
  if (!words.atEnd()) {
    throw LineError("unexpected " + quoted(words.next()));
  }
}

// Takes the next word, which the line's `usage` requires.
std::string_view required(LineWords& words, const char* usage) {
  std::string_view word = words.next();
  if (word.empty()) {
    throw LineError(std::string("expected '") + usage + "'");
  }
  return word;
}

class ScenarioParser {
 public:
  explicit ScenarioParser(std::string baseDirectory) : baseDirectory_(std::move(baseDirectory)) {}

  void parseLine(std::string_view line, int lineNumber) {
    LineWords words(line);
    std::string_view keyword = words.next();
    if (keyword.empty() || keyword.front() == '#') {
      return;
    }
    if (keyword == "scanner") {
      parseScanner(words);
    } else if (keyword == "scanners") {
      parseScanners(words);
    } else if (keyword == "adapter") {
      parseAdapter(words);
    } else if (keyword == "adapters") {
      parseAdapters(words);
    } else if (keyword == "image-size") {
      parseImageSize(words);
    } else if (keyword == "image-dir") {
      parseImageDirectory(words, lineNumber);
    } else if (keyword == "finger-delay") {
      parseFingerDelay(words);
    } else if (keyword == "presence") {
      parsePresence(words);
    } else if (keyword == "call") {
      parseCall(words);
    } else {
      throw LineError("unknown keyword " + quoted(keyword));
    }
  }

  Scenario result() { return std::move(scenario_); }

 private:
  std::vector<ScannerEntry>& scanners() {
    if (!scannersReplaced_) {
      scenario_.scanners.clear();
      scannersReplaced_ = true;
    }
    return scenario_.scanners;
  }

  std::vector<AdapterEntry>& adapters(std::string_view which, const char* usage) {
    if (which == "loaded") {
      return replaced(scenario_.loadedAdapters, loadedAdaptersReplaced_);
    }
    if (which == "known") {
      return replaced(scenario_.knownAdapters, knownAdaptersReplaced_);
    }
    if (which.empty()) {
      throw LineError(std::string("expected '") + usage + "'");
    }
    throw LineError("expected 'loaded' or 'known' instead of " + quoted(which));
  }

  static std::vector<AdapterEntry>& replaced(std::vector<AdapterEntry>& list, bool& done) {
    if (!done) {
      list.clear();
      done = true;
    }
    return list;
  }

  void parseScanner(LineWords& words) {
    auto id = parseNumber<int32_t>(required(words, "scanner <id> <name>"));
    std::string_view name = words.restAfterOneBlank();
    if (name.size() > kNameCapacity) {
      throw LineError("scanner name longer than 32 bytes");
    }
    scanners().push_back({id, std::string(name)});
  }

  void parseScanners(LineWords& words) {
    auto count = parseNumber<uint64_t>(required(words, "scanners <count>"));
    expectEnd(words);
    if (count > kMaxGeneratedScanners) {
      throw LineError("too many scanners (at most 1000000)");
    }
    std::vector<ScannerEntry>& list = scanners();
    for (uint64_t number = 1; number <= count; ++number) {
      list.push_back({static_cast<int32_t>(number), "Scanner " + std::to_string(number)});
    }
  }

  void parseAdapter(LineWords& words) {
    constexpr const char* kUsage = "adapter loaded|known <name>";
    std::vector<AdapterEntry>& list = adapters(words.next(), kUsage);
    std::string_view name = words.restAfterOneBlank();
    if (name == "null") {
      list.push_back(std::nullopt);
    } else {
      list.push_back(std::string(name));
    }
  }

  void parseAdapters(LineWords& words) {
    constexpr const char* kUsage = "adapters loaded|known none";
    std::vector<AdapterEntry>& list = adapters(words.next(), kUsage);
    std::string_view none = required(words, kUsage);
    if (none != "none") {
      throw LineError("expected 'none' instead of " + quoted(none));
    }
    expectEnd(words);
    list.clear();
  }

  void parseImageSize(LineWords& words) {
    constexpr const char* kUsage = "image-size <width> <height>";
    scenario_.imageWidth = parseNumber<uint64_t>(required(words, kUsage));
    scenario_.imageHeight = parseNumber<uint64_t>(required(words, kUsage));
    expectEnd(words);
  }

  void parseImageDirectory(LineWords& words, int lineNumber) {
    // The directory is the whole rest of the line, as its name may contain blanks.
    std::string_view directory = words.restAfterOneBlank();
    if (directory.empty()) {
      throw LineError("expected 'image-dir <directory>'");
    }
    std::filesystem::path path(directory);
    if (path.is_relative()) {
      path = std::filesystem::path(baseDirectory_) / path;
    }
    scenario_.imageDirectory = path.string();
    scenario_.imageDirectoryLine = lineNumber;
  }

  void parseFingerDelay(LineWords& words) {
    std::string_view word = required(words, "finger-delay <ms>|never");
    if (word == "never") {
      scenario_.fingerDelayMs = std::nullopt;
    } else {
      scenario_.fingerDelayMs = parseNumber<uint32_t>(word);
    }
    expectEnd(words);
  }

  void parsePresence(LineWords& words) {
    constexpr const char* kUsage = "presence <on-ms> <off-ms>|always|never";
    std::string_view first = required(words, kUsage);
    if (first == "always") {
      scenario_.presence = {1, 0};
    } else if (first == "never") {
      scenario_.presence = {0, 1};
    } else {
      PresenceCycle cycle;
      cycle.onMs = parseNumber<uint32_t>(first);
      cycle.offMs = parseNumber<uint32_t>(required(words, kUsage));
      if (cycle.onMs == 0 && cycle.offMs == 0) {
        throw LineError("presence cycle of zero length");
      }
      scenario_.presence = cycle;
    }
    expectEnd(words);
  }

  void parseCall(LineWords& words) {
    constexpr const char* kUsage = "call <function> <calls> <effect> ...";
    std::string_view name = required(words, kUsage);
    std::optional<Function> function = functionFromName(name);
    if (!function) {
      throw LineError("unknown function " + quoted(name));
    }
    CallRule rule;
    rule.function = *function;
    parseCallRange(required(words, kUsage), rule);
    std::string_view effect = required(words, kUsage);
    for (; !effect.empty(); effect = words.next()) {
      parseEffect(effect, rule);
    }
    scenario_.callScript.add(rule);
  }

  static void parseEffect(std::string_view effect, CallRule& rule) {
    std::size_t equals = effect.find('=');
    std::string_view name = effect.substr(0, equals);
    if (equals == std::string_view::npos) {
      throw LineError("unknown effect " + quoted(effect));
    }
    std::string_view value = effect.substr(equals + 1);
    CallEffects& effects = rule.effects;
    if (name == "wait") {
      if (value == "cancel") {
        effects.waitForCancel = true;
      } else {
        effects.waitMs = parseNumber<uint32_t>(value);
      }
    } else if (name == "count") {
      requireFunction(name, rule.function, {Function::ListScanners, Function::ListAdapters});
      effects.count = parseNumber<uint64_t>(value);
    } else if (name == "width" || name == "height") {
      requireFunction(name, rule.function,
                      {Function::GetFingerprint, Function::GetFirstFingerprint});
      (name == "width" ? effects.width : effects.height) = parseNumber<uint64_t>(value);
    } else if (name == "finger") {
      requireFunction(name, rule.function, {Function::IsFingerOnScanner});
      if (value != "yes" && value != "no") {
        throw LineError("bad value " + quoted(value) + " for finger");
      }
      effects.finger = value == "yes";
    } else if (name == "return") {
      effects.returnCode = parseNumber<int32_t>(value);
    } else {
      throw LineError("unknown effect " + quoted(effect));
    }
  }

  static void requireFunction(std::string_view effect, Function function,
                              std::initializer_list<Function> allowed) {
    for (Function candidate : allowed) {
      if (candidate == function) {
        return;
      }
    }
    throw LineError("effect " + quoted(effect) + " does not apply to " +
                    std::string(functionName(function)));
  }

  static void parseCallRange(std::string_view range, CallRule& rule) {
    if (range == "*") {
      return;
    }
    try {
      std::size_t dash = range.find('-');
      rule.first = parseNumber<uint64_t>(range.substr(0, dash));
      if (dash == std::string_view::npos) {
        rule.last = rule.first;
      } else if (dash + 1 < range.size()) {
        rule.last = parseNumber<uint64_t>(range.substr(dash + 1));
      }
    } catch (const LineError&) {
      throw LineError("bad call range " + quoted(range));
    }
    if (rule.first == 0 || (rule.last && *rule.last < rule.first)) {
      throw LineError("bad call range " + quoted(range));
    }
  }

  std::string baseDirectory_;
  Scenario scenario_;
  bool scannersReplaced_ = false;
  bool loadedAdaptersReplaced_ = false;
  bool knownAdaptersReplaced_ = false;
};

}  // namespace

Scenario parseScenario(std::istream& in, const std::string& fileName,
                       const std::string& baseDirectory) {
  ScenarioParser parser(baseDirectory);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    try {
      parser.parseLine(line, lineNumber);
    } catch (const LineError& error) {
      throw ScenarioError(fileName + ":" + std::to_string(lineNumber) + ": " + error.what());
    }
  }
  return parser.result();
}

Scenario readScenarioFile(const std::string& path) {
  std::error_code error;
  std::ifstream in;
  if (!std::filesystem::is_directory(path, error)) {
    in.open(path, std::ios::binary);
  }
  if (!in) {
    throw ScenarioError(path + ": cannot open the scenario file");
  }
  return parseScenario(in, path, std::filesystem::path(path).parent_path().string());
}

}  // namespace kryd
