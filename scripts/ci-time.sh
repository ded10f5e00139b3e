#!/usr/bin/env bash
# Measures what CI costs on a small machine: clones the committed tree (HEAD,
# or the revision given) into a temporary folder, disables the compiler cache,
# runs CI's whole script (`bash .ci/run`: the fuzz phase, then the README's
# test command) on two cores and prints the time of each phase, the total
# and the slowest compiles and tests.
#   bash scripts/ci-time.sh [REVISION]
# CORES picks the cores (default 6,7: leave the others to whoever else uses
# the machine; on a machine with fewer cores, the last two it has).
# CI_CCACHE_DIR=DIR builds with the compiler cache in DIR instead of disabling
# it, to check that a second clean clone hits the cache. KEEP=1 keeps the clone.
set -euo pipefail
source "$(dirname "$0")/env.sh"
REV="${1:-HEAD}"
if [ -z "${CORES:-}" ]; then
  last="$(($(nproc) - 1))"
  CORES="$((last > 0 ? last - 1 : 0)),$last"
fi

SHA="$(git -C "$ROOT" rev-parse --verify "$REV^{commit}")"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/vyl-ci-time.XXXXXX")"
if [ "${KEEP:-0}" = 1 ]; then
  echo "clone kept in $WORK"
else
  trap 'rm -rf "$WORK"' EXIT
fi
git init -q "$WORK/vyl"
git -C "$WORK/vyl" fetch -q "$ROOT" "$SHA"
git -C "$WORK/vyl" checkout -q --detach "$SHA"

if [ -n "${CI_CCACHE_DIR:-}" ]; then
  export CCACHE_DIR="$CI_CCACHE_DIR"
  unset CCACHE_DISABLE
  ccache -z >/dev/null
else
  export CCACHE_DISABLE=1
fi
unset JOBS  # the scripts take as many jobs as they have cores: two under taskset
export CI=true

# CPU seconds (user + system) of everything this shell has waited for, from
# the output of `times`, which must run in this shell, not in a subshell.
children_cpu() { awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } print t }' "$1"; }
# CPU seconds of the children a running process has waited for.
waited_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ print ($16 + $17) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }

echo "measuring $(git -C "$WORK/vyl" log -1 --format='%h %s') on cores $CORES, load $(cut -d' ' -f1-3 /proc/loadavg)"
times >"$WORK/times-start"
START="$(date +%s.%N)"
(cd "$WORK/vyl" && exec taskset -c "$CORES" bash .ci/run) >"$WORK/log" 2>&1 &
PID=$!
# The phases: the fuzz phase ends when the test build's folder appears (the
# fuzz script has been waited for by then, so its CPU is the run's); the test
# build ends at ctest's first line (the test script has waited for cmake,
# ninja and the compilers by then).
FUZZ_END="" FUZZ_CPU="" TESTS_START="" BUILD_CPU=""
while kill -0 "$PID" 2>/dev/null; do
  if [ -z "$FUZZ_END" ] && [ -d "$WORK/vyl/build/test" ]; then
    FUZZ_END="$(date +%s.%N)"
    FUZZ_CPU="$(waited_cpu "$PID")"
  fi
  if [ -z "$TESTS_START" ] && grep -q '^Test project ' "$WORK/log"; then
    TESTS_START="$(date +%s.%N)"
    child="$(cat "/proc/$PID/task/$PID/children" 2>/dev/null | awk '{ print $1 }')"
    BUILD_CPU="$(waited_cpu "${child:-0}")"
  fi
  sleep 0.2
done
set +e
wait "$PID"
STATUS=$?
set -e
END="$(date +%s.%N)"
times >"$WORK/times-end"
CPU="$(awk -v a="$(children_cpu "$WORK/times-start")" -v b="$(children_cpu "$WORK/times-end")" 'BEGIN { print b - a }')"
FUZZ_END="${FUZZ_END:-$END}" FUZZ_CPU="${FUZZ_CPU:-$CPU}"
TESTS_START="${TESTS_START:-$END}" BUILD_CPU="${BUILD_CPU:-0}"

grep -E "^(ok|FAIL) |tests passed|tests failed|Total Test time" "$WORK/log" || true
if [ "$STATUS" != 0 ]; then
  tail -n 40 "$WORK/log"
  echo ".ci/run failed with status $STATUS (log: $WORK/log)" >&2
  trap - EXIT
fi

for phase in fuzz test; do
  NINJA_LOG="$WORK/vyl/build/$phase/.ninja_log"
  [ -f "$NINJA_LOG" ] || continue
  echo "slowest build steps of build/$phase (seconds, ninja's log):"
  awk -F'\t' '!/^#/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$NINJA_LOG" |
    sed "s|$WORK/vyl||" | sort -rn | head -n "${TOP:-15}" || true
  awk -F'\t' '!/^#/ { s = ($2 - $1) / 1000; t += s
      if ($4 ~ /\.o$/) { c += s; n++ } else if ($4 ~ /\.gch$/) p += s; else l += s }
    END { printf "compile %.0f s in %d objects, precompiled headers %.0f s, link and other %.0f s (summed over jobs)\n", c, n, p, l }' \
    "$NINJA_LOG"
done
CTEST_LOG="$WORK/vyl/build/test/Testing/Temporary/LastTest.log"
if [ -f "$CTEST_LOG" ]; then
  echo "slowest tests (seconds):"
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 } /^Test time = / { printf "%8.1f  %s\n", $4, name }' \
    "$CTEST_LOG" | sort -rn | head -n "${TOP:-15}" || true
fi
if [ -n "${CI_CCACHE_DIR:-}" ]; then
  ccache -s
fi

awk -v s="$START" -v f="$FUZZ_END" -v t="$TESTS_START" -v e="$END" -v fc="$FUZZ_CPU" -v bc="$BUILD_CPU" -v c="$CPU" 'BEGIN {
  printf "             wall    cpu (user + system)\n"
  printf "fuzz       %6.0f s %6.0f s\ntest build %6.0f s %6.0f s\ntests      %6.0f s %6.0f s\ntotal      %6.0f s %6.0f s (%.1f min)\n",
    f - s, fc, t - f, bc, e - t, c - fc - bc, e - s, c, (e - s) / 60 }'
exit "$STATUS"
