#!/usr/bin/env bash
# Measures what CI costs on a small machine: clones the committed tree (HEAD,
# or the revision given) into a temporary folder, disables the compiler cache,
# pins the README's test command (`bash scripts/test.sh`) to two cores and
# prints the build time, the test time, the total and the slowest compiles.
#   bash scripts/ci-time.sh [REVISION]
# CORES picks the cores (default 6,7: leave the others to whoever else uses
# the machine). CI_CCACHE_DIR=DIR builds with the compiler cache in DIR
# instead of disabling it, to check that a second clean clone hits the cache.
# KEEP=1 keeps the clone.
set -euo pipefail
source "$(dirname "$0")/env.sh"
REV="${1:-HEAD}"
CORES="${CORES:-6,7}"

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
unset JOBS  # test.sh takes as many jobs as it has cores: two under taskset

# CPU seconds (user + system) of everything this shell has waited for, from
# the output of `times`, which must run in this shell, not in a subshell.
children_cpu() { awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } print t }' "$1"; }

echo "measuring $(git -C "$WORK/vyl" log -1 --format='%h %s') on cores $CORES"
times >"$WORK/times-start"
START="$(date +%s.%N)"
(cd "$WORK/vyl" && exec taskset -c "$CORES" bash scripts/test.sh) >"$WORK/log" 2>&1 &
PID=$!
# ctest's first line marks the end of the build; test.sh's own children
# (cmake, ninja and the compilers) have all been waited for by then.
TESTS_START="" BUILD_CPU=""
while kill -0 "$PID" 2>/dev/null; do
  if [ -z "$TESTS_START" ] && grep -q '^Test project ' "$WORK/log"; then
    TESTS_START="$(date +%s.%N)"
    BUILD_CPU="$(awk -v hz="$(getconf CLK_TCK)" '{ print ($16 + $17) / hz }' "/proc/$PID/stat" 2>/dev/null || true)"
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
TESTS_START="${TESTS_START:-$END}"
BUILD_CPU="${BUILD_CPU:-$CPU}"

grep -E "tests passed|tests failed|Total Test time" "$WORK/log" || true
if [ "$STATUS" != 0 ]; then
  tail -n 40 "$WORK/log"
  echo "scripts/test.sh failed with status $STATUS (log: $WORK/log)" >&2
  trap - EXIT
fi

NINJA_LOG="$WORK/vyl/build/test/.ninja_log"
if [ -f "$NINJA_LOG" ]; then
  echo "slowest build steps (seconds, ninja's log):"
  awk -F'\t' '!/^#/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$NINJA_LOG" |
    sed "s|$WORK/vyl/||" | sort -rn | head -n "${TOP:-15}"
  awk -F'\t' '!/^#/ { s = ($2 - $1) / 1000; t += s
      if ($4 ~ /\.o$/) { c += s; n++ } else if ($4 ~ /\.gch$/) p += s; else l += s }
    END { printf "compile %.0f s in %d objects, precompiled headers %.0f s, link and other %.0f s (summed over jobs)\n", c, n, p, l }' \
    "$NINJA_LOG"
fi
if [ -n "${CI_CCACHE_DIR:-}" ]; then
  ccache -s
fi

awk -v s="$START" -v t="$TESTS_START" -v e="$END" -v bc="$BUILD_CPU" -v c="$CPU" 'BEGIN {
  printf "        wall    cpu (user + system)\n"
  printf "build %6.0f s %6.0f s\ntests %6.0f s %6.0f s\ntotal %6.0f s %6.0f s (%.1f min)\n",
    t - s, bc, e - t, c - bc, e - s, c, (e - s) / 60 }'
exit "$STATUS"
