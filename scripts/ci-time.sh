#!/usr/bin/env bash
# Measures what CI costs on a small machine: clones the committed tree (HEAD,
# or the revision given) into a temporary folder, disables the compiler cache,
# runs CI's whole script (`bash .ci/run`) on two cores and prints the time of
# each of its steps (the test step split into the test build and the tests),
# the total and the slowest compiles and tests.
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
# CPU seconds of the children a running process has waited for (builtins
# only: the polling below starts no process, so its own CPU stays out of the
# figures).
waited_cpu() {
  local -a f
  local hz="$HZ" t=0
  if read -r -a f <"/proc/$1/stat" 2>/dev/null; then t=$((f[15] + f[16])); fi
  printf '%d.%02d' $((t / hz)) $((t % hz * 100 / hz))
}
HZ="$(getconf CLK_TCK)"

echo "measuring $(git -C "$WORK/vyl" log -1 --format='%h %s') on cores $CORES, load $(cut -d' ' -f1-3 /proc/loadavg)"
times >"$WORK/times-start"
: >"$WORK/log"
START="$(date +%s.%N)"
(cd "$WORK/vyl" && exec taskset -c "$CORES" bash .ci/run) >"$WORK/log" 2>&1 &
PID=$!
# The phases: what comes before the first step ("checks"), then each step of
# .ci/run, from its line "== ci: STEP" to the next
# (the script has waited for the step before, so that step's CPU is the
# run's by then); the test step ends its build at ctest's first line (the
# test script has waited for cmake, ninja and the compilers by then).
NAMES=(checks) STARTS=("$START") CPUS=(0) TESTS_SEEN=0 PARTIAL=""
exec {LOG}<"$WORK/log" {NEVER}<> <(:)
while kill -0 "$PID" 2>/dev/null; do
  while IFS= read -r line <&"$LOG"; do
    line="$PARTIAL$line" PARTIAL=""
    if [[ "$line" == "== ci: "* ]]; then
      NAMES+=("${line#== ci: }") STARTS+=("$EPOCHREALTIME") CPUS+=("$(waited_cpu "$PID")")
    elif [ "$TESTS_SEEN" = 0 ] && [[ "$line" == "Test project "* ]]; then
      TESTS_SEEN=1
      read -r child _ <"/proc/$PID/task/$PID/children" || true
      last=$((${#NAMES[@]} - 1))
      NAMES[$last]="${NAMES[$last]} build"
      build="$(waited_cpu "${child:-0}")"
      NAMES+=("tests") STARTS+=("$EPOCHREALTIME")
      CPUS+=("$(awk -v a="${CPUS[$last]}" -v b="$build" 'BEGIN { print a + b }')")
    fi
  done
  PARTIAL+="$line"  # a line not ended yet
  read -rt 0.2 -u "$NEVER" || true
done
set +e
wait "$PID"
STATUS=$?
set -e
END="$(date +%s.%N)"
times >"$WORK/times-end"
CPU="$(awk -v a="$(children_cpu "$WORK/times-start")" -v b="$(children_cpu "$WORK/times-end")" 'BEGIN { print b - a }')"

grep -E "^(ok|FAIL) |tests passed|tests failed|Total Test time" "$WORK/log" || true
if [ "$STATUS" != 0 ]; then
  tail -n 40 "$WORK/log"
  echo ".ci/run failed with status $STATUS (log: $WORK/log)" >&2
  trap - EXIT
fi

for phase in fuzz release test; do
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

for i in "${!NAMES[@]}"; do echo "${NAMES[$i]// /_} ${STARTS[$i]} ${CPUS[$i]}"; done |
  awk -v s="$START" -v e="$END" -v c="$CPU" '{ name[NR] = $1; start[NR] = $2; cpu[NR] = $3 }
    END {
      printf "             wall    cpu (user + system)\n"
      start[NR + 1] = e; cpu[NR + 1] = c
      for (i = 1; i <= NR; i++) {
        gsub(/_/, " ", name[i])
        printf "%-11s%6.0f s %6.0f s\n", name[i], start[i + 1] - start[i], cpu[i + 1] - cpu[i]
      }
      printf "total      %6.0f s %6.0f s (%.1f min)\n", e - s, c, (e - s) / 60
    }'
exit "$STATUS"
