#!/usr/bin/env bash
# Builds vyl, its tests and its benchmarks with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite through CTest,
# each benchmark once in smoke mode among it (the tests bench_smoke_*).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/install-deps.sh"
configure_test_build
cmake --build "$ROOT/build/test" -j "$JOBS"
cd "$ROOT/build/test"
export QT_QPA_PLATFORM=offscreen
# The leak checker is on: its suppressions (tests/lsan.supp) name third-party
# libraries only.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Twice as many tests as cores: many of them wait on a peer, a child process
# or the clock rather than compute.
ctest --output-on-failure -j "$((JOBS * 2))" "$@"
