// SPDX-License-Identifier: MIT
#pragma once
/// Records and files the tool's tests read.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "iso_record.h"

namespace qelo_template {

/// A view of `count` minutiae spread over a 300 x 400 image by `seed`; views
/// of different seeds are unrelated fingers.
inline qelo::FingerView testView(unsigned seed, int count = 40) {
  qelo::FingerView view;
  view.width = 300;
  view.height = 400;
  view.quality = 60;
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int i = 0; i < count; ++i) {
    qelo::Minutia minutia;
    minutia.x = static_cast<int>(20 + next(260));
    minutia.y = static_cast<int>(20 + next(360));
    minutia.angle = qelo::decodeAngle(static_cast<uint8_t>(next(256)));
    minutia.type = next(2) ? qelo::MinutiaType::Ending : qelo::MinutiaType::Bifurcation;
    minutia.quality = static_cast<uint8_t>(next(101));
    view.minutiae.push_back(minutia);
  }
  return view;
}

/// Writes `contents` to a file of the test's temporary folder and returns its path.
inline std::string writeTestFile(const std::string& name, const std::string& contents) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

inline std::string asString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qelo_template
