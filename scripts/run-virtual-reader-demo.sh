#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds kryd-demo, libkryd.so and kryd-virtual-reader, and starts the demo against a reader
# played on libfprint's virtual image device: every capture receives a new impression of
# one synthetic finger. The demo runs in a fresh scratch directory, where the captured
# images land. Extra arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target kryd-demo kryd kryd-virtual-reader

bin="$PWD/build/dev/bin"
workdir=$(mktemp -d "${TMPDIR:-/tmp}/kryd-demo.XXXXXX")
export FP_VIRTUAL_IMAGE="$workdir/reader.sock" FP_DRIVERS_WHITELIST=virtual_image
export KRYD_ADAPTERS=libfprint
# The reader waits (up to 10 minutes) until the demo's first library call opens the device.
"$bin/kryd-virtual-reader" --patience 600000 serve >"$workdir/reader.log" 2>&1 &
reader=$!
trap 'kill "$reader" 2>/dev/null || true' EXIT
echo "Captured images are written to $workdir"
cd "$workdir"
"$bin/kryd-demo" "$@"
