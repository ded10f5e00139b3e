#!/usr/bin/env bash
# Runs benchmark binaries of a build once in smoke mode: each case one
# iteration (VYL_BENCH_SMOKE=1, no minimum time), in a fresh temporary
# folder. A binary fails when it exits with an error (a crash, or a report of
# the sanitizers in a sanitizer build), when a case reports an error, or when
# it leaves anything behind in the folder; never on a time.
#   bash scripts/bench-smoke.sh [BUILD_DIR [BINARY...]]
# BUILD_DIR defaults to build/release, the binaries to all its bench_*; a
# build with the tests runs each as a test of its own (bench_smoke_NAME).
set -uo pipefail
source "$(dirname "$0")/env.sh"
BUILD="$(cd "${1:-$ROOT/build/release}" && pwd)"
shift || true
BINARIES=()
if [ $# -gt 0 ]; then
  for name in "$@"; do BINARIES+=("$BUILD/bench/$name"); done
else
  for bin in "$BUILD"/bench/bench_*; do [ -f "$bin" ] && [ -x "$bin" ] && BINARIES+=("$bin"); done
  if [ ${#BINARIES[@]} = 0 ]; then
    echo "no benchmarks in $BUILD/bench: cmake --build $BUILD --target bench" >&2
    exit 1
  fi
fi
FAILED=()
for bin in "${BINARIES[@]}"; do
  name="$(basename "$bin")"
  if ! [ -f "$bin" ] || ! [ -x "$bin" ]; then
    echo "FAIL $name: not built ($bin)"
    FAILED+=("$name")
    continue
  fi
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/vyl-bench-smoke.XXXXXX")"
  mkdir "$tmp/t"
  start="$(date +%s.%N)"
  (cd "$tmp" && TMPDIR="$tmp/t" VYL_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen \
    "$bin" --benchmark_min_time=0 --benchmark_format=json --benchmark_out="$tmp/out.json" \
    --benchmark_out_format=json >"$tmp/stdout" 2>"$tmp/stderr")
  status=$?
  secs="$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')"
  why=""
  if [ "$status" != 0 ]; then
    why="exit status $status"
  elif grep -qE "ERROR: [A-Za-z]+Sanitizer|runtime error: " "$tmp/stderr"; then
    why="a sanitizer's report (of a process it started)"
  elif grep -q '"error_occurred": true' "$tmp/out.json" 2>/dev/null; then
    why="a case reported an error: $(grep -o '"error_message": "[^"]*"' "$tmp/out.json" | head -n 3 | tr '\n' ' ')"
  elif [ -n "$(ls -A "$tmp/t")" ]; then
    why="left behind: $(ls -A "$tmp/t" | head -n 5 | tr '\n' ' ')"
  fi
  if [ -n "$why" ]; then
    echo "FAIL $name (${secs} s): $why"
    tail -n 60 "$tmp/stderr"
    FAILED+=("$name")
  else
    echo "ok   $name (${secs} s)"
  fi
  rm -rf "$tmp"
done
if [ ${#FAILED[@]} != 0 ]; then
  echo "benchmarks failing their smoke run: ${FAILED[*]}" >&2
  exit 1
fi
echo "${#BINARIES[@]} benchmarks ran once and left nothing behind"
