#!/usr/bin/env bash
# Builds vyl optimised and runs the bundled example program windowless in
# build/run (extra arguments are handed to vyl as application parameters).
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYL_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS"
mkdir -p "$ROOT/build/run"
cd "$ROOT/build/run"
"$ROOT/build/release/tools/tierwriter/tierwriter" assemble "$ROOT/examples/hello.txt" DEFAULT.tier
# The example appends its line to the file it creates: each run starts without it.
rm -f hello.txt
"$ROOT/build/release/vyl" -current 0 BLIND "$@"
# The example must have written its one line: CI runs this script, so an
# optimised build that runs but does not do the work fails it too.
if ! printf 'hello from vyl\n' | cmp -s - hello.txt; then
  echo "build/run/hello.txt does not hold \"hello from vyl\" and a line end" >&2
  exit 1
fi
echo "vyl ended with exit code 0 in $ROOT/build/run and wrote hello.txt"
