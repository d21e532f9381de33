#!/usr/bin/env bash
# Benchmarks that print figures. Run after a build (make bench).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/display.sh
start_test_display
trap stop_test_display EXIT
node tests/bench/channel.mjs
node tests/bench/library-save.mjs
node tests/bench/second-launch.mjs
node tests/bench/pdf-open.mjs
node tests/bench/bilevel-scans.mjs
node tests/bench/reader.mjs
node tests/bench/covers.mjs
node tests/bench/folder-drop.mjs
node tests/bench/damaged-pdfs.mjs
