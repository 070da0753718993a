#!/usr/bin/env bash
# Builds a Debug tree with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# both it and an optimised build of the product fail on a compiler warning.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build/debug}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_WERROR=ON
cmake --build "$BUILD_DIR"
# The optimiser's own warnings (string and array bounds, uninitialised reads) appear only in an
# optimised build: the product is compiled once that way too, warnings as errors, no tests.
CHECK_DIR=${CHECK_DIR:-build/release-check}
cmake -S . -B "$CHECK_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF -DSUITE_WERROR=ON
cmake --build "$CHECK_DIR"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
