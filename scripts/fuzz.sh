#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each over its corpus in
# tests/fuzz/corpus for a fixed time, JOBS at a time. Fails when a harness
# finds a crash, a leak or a broken property, or when an input kept in the
# corpus fails. The corpus in the repository is only read.
#   FUZZ_SECONDS  time per harness (default 10)
#   FUZZ_WHOLE    0: only the harnesses that need no core library (the whole
#                 core's build for fuzzing is most of the phase's time; CI
#                 fuzzes all)
#   JOBS          harnesses at a time, and compile jobs (default 2)
#   arguments     harness names to run (default: all), e.g. "bytecode json"
set -euo pipefail
# Two at a time unless JOBS says otherwise (env.sh would default to every core).
FUZZ_JOBS="${JOBS:-2}"
source "$(dirname "$0")/env.sh"
SECONDS_EACH="${FUZZ_SECONDS:-10}"
JOBS="$FUZZ_JOBS"

# clang and its fuzzer runtime come from Debian.
bash "$ROOT/scripts/install-deps.sh" clang-14 libclang-rt-14-dev

# The harnesses of the protocol engine, the handshake, the journal and the
# imported answers link the core library: the whole project is configured
# for fuzzing (tests and benchmarks off) and only the target "fuzz" built.
# With FUZZ_WHOLE=0 the harness folder is configured alone, without them.
BUILD="$ROOT/build/fuzz"
SOURCE="$ROOT"
[ "${FUZZ_WHOLE:-1}" = 0 ] && SOURCE="$ROOT/tests/fuzz"
# A build folder configured from the other source is made again.
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$SOURCE" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD"
fi
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVYL_FUZZ=ON -DVYL_TESTS=OFF -DVYL_BENCH=OFF -DVYL_POISON_POOLS=ON -DVYL_FILE_FAULTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz
HARNESSDIR="$BUILD/tests/fuzz"
[ "${FUZZ_WHOLE:-1}" = 0 ] && HARNESSDIR="$BUILD"

if [ $# -gt 0 ]; then
  HARNESSES=("$@")
else
  HARNESSES=()
  for b in "$HARNESSDIR"/fuzz_*; do [ -f "$b" ] && [ -x "$b" ] && HARNESSES+=("${b##*/fuzz_}"); done
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vylfuzzrun.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# One harness: first every input kept in the corpus once, then fuzzing from
# a copy of the corpus (new inputs stay in the copy).
run_one() {
  local name="$1" bin="$HARNESSDIR/fuzz_$1" corpus="$ROOT/tests/fuzz/corpus/$1"
  local dir="$WORK/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -d "$corpus" ] && [ -n "$(ls -A "$corpus")" ]; then
    cp "$corpus"/* "$dir/corpus/"
    if ! "$bin" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" "$corpus"/* >"$dir/log" 2>&1; then
      echo "FAIL $name: an input kept in tests/fuzz/corpus/$name fails"
      grep -m 3 -E "ERROR|property|unexpected|Running:" "$dir/log" || true
      tail -n 40 "$dir/log"
      return 1
    fi
  fi
  if ! "$bin" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" >>"$dir/log" 2>&1; then
    echo "FAIL $name: fuzzing found a failing input"
    tail -n 60 "$dir/log"
    ls "$dir/artifacts"
    for a in "$dir"/artifacts/*; do echo "input (base64): $(base64 -w0 "$a")"; done
    return 1
  fi
  echo "ok   $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') runs in ${SECONDS_EACH} s"
}
export -f run_one
export HARNESSDIR ROOT WORK SECONDS_EACH

cd "$WORK"
printf '%s\n' "${HARNESSES[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'
