#!/usr/bin/env bash
# Kills a process that saves the library document without pause 1,000 times
# (or $1 times) at random moments and prints how many kills left library.json
# absent or whole. Builds in $BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
kills="${1:-1000}"
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j1 --target bench_library_crash >/dev/null
"$build/bench_library_crash" "$kills"
