#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/) with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each over its seed corpus for a
# while: FUZZ_SECONDS each (default 30); FUZZ_TARGETS picks some.
# What the runs find new stays in build-fuzz/corpus, never in the repository;
# a finding stops the run and leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
targets=${FUZZ_TARGETS:-command_args library_text utf8_repair cover_key page_lookup}
build=build-fuzz

cmake -S . -B "$build" -DLEAFWEND_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

for target in $targets; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$target-")
  case $target in command_args | library_text) options+=(-dict=tests/fuzz/json.dict) ;; esac
  echo "== fuzz $target (${seconds} s)"
  log="$build/$target.log"
  if ! "$build/fuzz_$target" "${options[@]}" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz $target: finding, input kept in $build/ (full log: $log)" >&2
    exit 1
  fi
  # The last status line (executions, coverage, features) and the totals.
  grep -E '^#[0-9]+' "$log" | tail -n 1
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log"
done
