// SPDX-License-Identifier: MIT
#pragma once
/// pi, which <cmath> leaves undefined under strict C++17 on some platforms (M_PI is POSIX's).

namespace synth {

constexpr double kPi = 3.14159265358979323846;

}  // namespace synth
