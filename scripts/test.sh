#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the whole suite in the warnings-as-errors
# build, then the concurrency tests again under ThreadSanitizer, the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz
# target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# No recovery: the first sanitizer report fails its test. This build also runs
# the demo's exit stress test (tests/kryd_demo/exit_stress.py).
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# 30 s of each libFuzzer target over its seed corpus; any finding fails.
bash scripts/fuzz.sh 30

# The Windows build, its unit tests and transcript cases under wine, and the same
# templates from the portable paths and from Windows (scripts/test-windows.sh).
bash scripts/test-windows.sh
