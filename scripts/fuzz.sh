#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of fuzz/ (the fuzz preset: clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a bounded time:
#
#   bash scripts/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS per target (default 60); all targets unless some are named. Targets run
# side by side, as many at a time as FUZZ_PARALLEL (default: the number of cores);
# for a long run on a shared machine take one core:
#
#   FUZZ_PARALLEL=1 nice bash scripts/fuzz.sh 3600
#
# Inputs that add coverage collect in build/fuzz/corpus/<target>, seeded from
# fuzz/corpus/<target>, so that the next run goes on from them. A finding (crash,
# sanitizer report, leak, timeout, memory beyond the limit) ends that target's
# run, leaves the input in build/fuzz/findings/<target>/, and makes the script
# fail. Each target's last lines (executions, coverage) are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(image_fuzzer iso_record_fuzzer scenario_fuzzer qelo_calls_fuzzer template_file_fuzzer)
fi
parallel=${FUZZ_PARALLEL:-$(nproc)}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

# Runs one target; its log goes to build/fuzz/logs/<target>.log.
run_target() {
  local target=$1 name=${1%_fuzzer}
  local corpus=build/fuzz/corpus/$name findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$findings" build/fuzz/logs
  # A unit that runs 30 s counts as a hang. Some legitimate inputs take seconds
  # under the sanitizers (a scenario of a million scanners), more on a busy machine.
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  if [ -f "fuzz/dictionaries/$name.dict" ]; then
    options+=(-dict="fuzz/dictionaries/$name.dict")
  fi
  "build/fuzz/bin/$target" "${options[@]}" "$corpus" "fuzz/corpus/$name" \
    >"build/fuzz/logs/$target.log" 2>&1
}

failed=()
pids=()
names=()
finish_one() {
  local index=$1
  if ! wait "${pids[$index]}"; then
    failed+=("${names[$index]}")
  fi
  echo "== ${names[$index]}"
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY|runtime error|Test unit written' \
    "build/fuzz/logs/${names[$index]}.log" | head -20 || true
}
next=0
for target in "${targets[@]}"; do
  if [ ${#pids[@]} -ge $((next + parallel)) ]; then
    finish_one "$next"
    next=$((next + 1))
  fi
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while [ "$next" -lt ${#pids[@]} ]; do
  finish_one "$next"
  next=$((next + 1))
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found something in: ${failed[*]} (inputs in build/fuzz/findings/, logs in build/fuzz/logs/)"
  exit 1
fi
