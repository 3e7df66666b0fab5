// SPDX-License-Identifier: MIT
// Loads the built libkryd.so files and checks what they export.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kryd.h"

namespace {

const char* const kFunctions[] = {"listScanners",        "listAdapters", "getFingerprint",
                                  "getFirstFingerprint", "cancelScan",   "isFingerOnScanner"};

// A loaded library, unloaded again at the end of the scope.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

TEST(Exports, TheLibraryExportsAllSixFunctionsAndWorksByDefault) {
  LoadedLibrary library(KRYD_LIBRARY);
  ASSERT_TRUE(library.loaded()) << dlerror();
  for (const char* name : kFunctions) {
    EXPECT_NE(library.symbol(name), nullptr) << name;
  }
  auto list = reinterpret_cast<ListScannersFunction*>(library.symbol("listScanners"));
  uint64_t count = 0;
  EXPECT_EQ(list(nullptr, &count), kKrydSuccess);
  EXPECT_EQ(count, 2u);
}

// The names of the functions that `path` exports, as `nm` lists them.
std::set<std::string> exportedFunctions(const std::string& path) {
  std::set<std::string> names;
  FILE* listing = popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
  if (listing == nullptr) {
    return names;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::istringstream words(line);
    std::string address, type, name;
    if (words >> address >> type >> name && (type == "T" || type == "W")) {
      names.insert(name);
    }
  }
  pclose(listing);
  return names;
}

TEST(Exports, NothingButTheSixFunctionsIsVisible) {
  const std::set<std::string> expected(std::begin(kFunctions), std::end(kFunctions));
  EXPECT_EQ(exportedFunctions(KRYD_LIBRARY), expected);
}

// In a child process: loads the library with the scenario file `scenarioText`, and exits
// with 0 when every call reports a device error.
void callWithScenario(const std::string& scenarioText) {
  const std::string path = testing::TempDir() + "kryd-bad-scenario.txt";
  std::ofstream(path) << scenarioText;
  setenv("KRYD_SCENARIO", path.c_str(), 1);
  LoadedLibrary library(KRYD_LIBRARY);
  auto list = reinterpret_cast<ListScannersFunction*>(library.symbol("listScanners"));
  auto presence = reinterpret_cast<IsFingerOnScannerFunction*>(library.symbol("isFingerOnScanner"));
  uint64_t count = 0;
  bool present = false;
  const bool allFailed =
      list(nullptr, &count) == kKrydDeviceError && presence(nullptr, &present) == kKrydDeviceError;
  std::exit(allFailed ? 0 : 1);
}

TEST(ExportsDeathTest, ABadScenarioPrintsOneLineAndEveryCallFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(callWithScenario("# first line\nscaner 1 A\n"), testing::ExitedWithCode(0),
              "^kryd: .*kryd-bad-scenario.txt:2: unknown keyword 'scaner'\n$");
}

TEST(Exports, EachVariantLacksExactlyItsOwnFunction) {
  struct Variant {
    const char* missing;
    const char* path;
  };
  const Variant kVariants[] = {
      {"listScanners", KRYD_WITHOUT_listScanners},
      {"listAdapters", KRYD_WITHOUT_listAdapters},
      {"getFingerprint", KRYD_WITHOUT_getFingerprint},
      {"getFirstFingerprint", KRYD_WITHOUT_getFirstFingerprint},
      {"cancelScan", KRYD_WITHOUT_cancelScan},
      {"isFingerOnScanner", KRYD_WITHOUT_isFingerOnScanner},
  };
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.path);
    EXPECT_NE(
        std::string(variant.path).find("/without-" + std::string(variant.missing) + "/libkryd.so"),
        std::string::npos);
    LoadedLibrary library(variant.path);
    ASSERT_TRUE(library.loaded()) << dlerror();
    for (const char* name : kFunctions) {
      EXPECT_EQ(library.symbol(name) == nullptr, std::string(name) == variant.missing) << name;
    }
  }
}

}  // namespace
