#!/usr/bin/env bash
# Builds vyl and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole test suite through CTest.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/install-deps.sh"
# Line tables (-g1) carry what sanitizer reports need, inlined frames included,
# at a quarter less compile time than full debug information.
cmake -S "$ROOT" -B "$ROOT/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVYL_SANITIZE=ON -DVYL_POISON_POOLS=ON -DVYL_BENCH=OFF >/dev/null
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
