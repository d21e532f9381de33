#!/usr/bin/env bash
# Opens every damaged and mutated corpus PDF in the real program under a
# private display and prints how each ended (tests/bench/damaged-pdfs.mjs).
# Arguments go to the script, e.g. --flips 3 --only rotation.pdf. Run after make build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/display.sh
start_test_display
trap stop_test_display EXIT
node tests/bench/damaged-pdfs.mjs "$@"
