#!/usr/bin/env bash
# Runs every test: host unit tests, page unit tests, then end-to-end tests of
# the real executable under a private X display, window manager and D-Bus.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== host unit tests"
ctest --test-dir build --output-on-failure --timeout 300

echo "== host unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/sanitize.sh

echo "== page layers"
npm run --silent check-layers

echo "== page unit tests"
npx vitest run

echo "== end-to-end tests"
source scripts/display.sh
start_test_display
trap stop_test_display EXIT
node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/
