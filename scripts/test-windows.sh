#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build and its tests, as CI runs them after the Linux builds
# (scripts/test.sh): installs the cross compiler and wine and builds the Windows
# dependencies once (scripts/install-windows-deps.sh), builds the `windows`
# preset, runs its unit tests and both programs' transcript cases under wine,
# and then checks that the templates are the same bytes everywhere, for every
# image of ../shared/data (skipped, saying so, when that folder is absent):
# - the template library's portable paths (preset `portable`, qelo-cli only)
#   against its SSE2 paths (the `dev` build, built here when missing);
# - qelo-cli.exe under wine against the Linux build;
# and that kryd-demo.exe saves the same JPEG file as the Linux demo.
# Closes with the time it took, elapsed and CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
TIMEFORMAT='Windows build and tests: %0R s elapsed, %0U s user and %0S s system CPU'
jobs=$(nproc)

windows_tests() {
  bash scripts/install-windows-deps.sh

  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"

  # One wine server, with the prefix's services started with nothing open, for the
  # whole run: each program then starts in some 0.2 s. The first run of all makes
  # the prefix (some 13 s), without a display.
  export WINEPREFIX=$PWD/build/windows/wine-prefix
  WINE_SERVER_PERSISTENCE='' build/windows/run-under-wine.sh cmd /c exit \
    </dev/null >/dev/null 2>&1
  wineserver=$(sed -n 's/^WINESERVER_PROGRAM:FILEPATH=//p' build/windows/CMakeCache.txt)
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  # Among many programs starting at once, wine now and then fails to start one: it
  # ends at once with no output. Such a test runs once more; one that fails twice
  # fails the run.
  ctest --preset windows -j "$jobs" --repeat until-pass:2

  if [ ! -x build/dev/bin/qelo-cli ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs" --target qelo-cli kryd-demo kryd
  fi
  cmake --preset portable >/dev/null
  cmake --build --preset portable -j "$jobs" --target qelo-cli
  python3 tests/qelo_cli/compare_templates.py --jobs "$jobs" \
    --reference build/dev/bin/qelo-cli --program build/portable/bin/qelo-cli
  python3 tests/qelo_cli/compare_templates.py --jobs "$jobs" \
    --reference build/dev/bin/qelo-cli --program build/windows/bin/qelo-cli.exe \
    --emulator build/windows/run-under-wine.sh

  # The same capture saved by both demos: the same bytes.
  local scratch
  scratch=$(mktemp -d)
  mkdir "$scratch/linux" "$scratch/windows"
  printf 'scanner 1 One\nfinger-delay 0\n' >"$scratch/scenario.txt"
  (cd "$scratch/linux" && printf '3\n0\n' |
    KRYD_SCENARIO="$scratch/scenario.txt" "$OLDPWD/build/dev/bin/kryd-demo" >/dev/null)
  (cd "$scratch/windows" && printf '3\n0\n' |
    KRYD_SCENARIO="$scratch/scenario.txt" "$OLDPWD/build/windows/run-under-wine.sh" \
      "$OLDPWD/build/windows/bin/kryd-demo.exe" >/dev/null)
  if cmp "$scratch/linux/0_fingerprint.jpg" "$scratch/windows/0_fingerprint.jpg"; then
    echo "kryd-demo.exe saved the same JPEG file as kryd-demo"
    rm -rf "$scratch"
  else
    echo "kryd-demo.exe saved another JPEG file than kryd-demo: see $scratch" >&2
    return 1
  fi
}

time windows_tests
