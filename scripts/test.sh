#!/usr/bin/env bash
# Runs every test: the normal build, the address and undefined-behaviour sanitizer build, the tests whose code
# runs on several threads (label "threads") in the thread-sanitizer build, then each fuzz target once over every
# input of its corpus (an input that once failed must not fail again).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build --preset default
ctest --preset default

cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan

cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
