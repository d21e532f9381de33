#!/usr/bin/env bash
# Times the folder scan of list_pdfs against find(1) over one generated tree
# of 50,000 entries and prints both medians and their ratio.
#   scripts/bench-list-pdfs.sh [--entries N] [--reps N]
# BUILD_DIR picks the build folder (default: build), JOBS the build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-1}" --target bench_list_pdfs >/dev/null
exec "$build/bench_list_pdfs" "$@"
