#!/usr/bin/env bash
# Builds vyl optimised and runs it windowless in build/run.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYL_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS"
mkdir -p "$ROOT/build/run"
cd "$ROOT/build/run"
exec "$ROOT/build/release/vyl" -current BLIND "$@"
