#!/usr/bin/env bash
# Builds the host unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, only what the tests need) and runs them; any finding fails.
# Needs the built page (dist/), as the unit tests hold the page files.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
cmake -S . -B "$build" -DLEAFWEND_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$build" --target leafwend_tests -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/leafwend_tests" --gtest_brief=1
