#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds kryd-demo with the simulated scanner library and starts it in a fresh
# scratch directory, where the captured images land: kryd-demo.XXXXXX under
# $TMPDIR (or /tmp), printed at the start and left in place afterwards. Extra arguments go to the
# program; KRYD_SCENARIO may name a scenario file for the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target kryd-demo kryd

demo="$PWD/build/dev/bin/kryd-demo"
workdir=$(mktemp -d "${TMPDIR:-/tmp}/kryd-demo.XXXXXX")
echo "Captured images are written to $workdir"
cd "$workdir"
exec "$demo" "$@"
