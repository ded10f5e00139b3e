#!/usr/bin/env bash
# Runs the whole test suite of the sanitizer build twice, 16 tests at a time
# in random order, while one busy process per core loads the machine: no
# test may depend on how fast the machine is. Builds first, as
# scripts/test.sh does (without installing anything).
#   bash scripts/loadtest.sh [CTEST ARGUMENTS...]
# ROUNDS sets the number of runs (default 2), LOAD the number of busy
# processes (default: one per core).
set -euo pipefail
source "$(dirname "$0")/env.sh"
configure_test_build
cmake --build "$ROOT/build/test" -j "$JOBS"

BUSY=()
stop_load() {
  for pid in "${BUSY[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${BUSY[@]}"; do wait "$pid" 2>/dev/null || true; done
  BUSY=()
}
trap stop_load EXIT
for _ in $(seq "${LOAD:-$(nproc)}"); do
  (exec sh -c 'while :; do :; done') &
  BUSY+=("$!")
done

cd "$ROOT/build/test"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="print_stacktrace=1"
STATUS=0
for round in $(seq "${ROUNDS:-2}"); do
  echo "round $round: ctest -j 16 --schedule-random beside $(( ${#BUSY[@]} )) busy processes (load $(cut -d' ' -f1 /proc/loadavg))"
  ctest --output-on-failure -j 16 --schedule-random "$@" || STATUS=1
done
exit "$STATUS"
