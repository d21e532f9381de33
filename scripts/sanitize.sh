#!/usr/bin/env bash
# Builds the host unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, only what the tests need) and runs them; any finding fails.
# Takes the page files the main build packed (build/pagefiles, made by make build).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
packed="$PWD/build/pagefiles"
[ -f "$packed/page_files.S" ] || { echo "sanitize: no packed page in $packed: run make build first" >&2; exit 1; }
mkdir -p "$build"
# Unoptimised: the tests wait on files, not on the processor, and it compiles fastest.
if ! { cmake -S . -B "$build" -DLEAFWEND_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DLEAFWEND_PACKED_PAGE="$packed" &&
       cmake --build "$build" --target leafwend_tests -j "$(nproc)"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  exit 1
fi
# The killed-saver tests are left out: a saver killed at random never reaches
# a sanitizer's report, and forking a sanitized process many times is slow.
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/leafwend_tests" --gtest_brief=1 --gtest_filter='-LibraryCrash.*:*.KilledSaver*'
