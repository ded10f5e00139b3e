#!/usr/bin/env bash
# Writes the seed inputs of tests/fuzz/corpus with the project's own writers:
# each harness writes its own (VYL_FUZZ_SEEDS), the bytecode seeds are the
# test bytecode writer's files of tests/fuzz/seeds/*.txt behind a control
# byte of 1. Inputs named regress-* (failures found and fixed) are kept.
# Usage: make_seeds.sh HARNESSES TIERWRITER (HARNESSES: build/fuzz/tests/fuzz)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$1"
TIERWRITER="$2"
for bin in "$BUILD"/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name="${bin##*/fuzz_}"
  [ "$name" = bytecode ] && continue
  mkdir -p "$HERE/corpus/$name"
  VYL_FUZZ_SEEDS="$HERE/corpus/$name" "$bin"
done
mkdir -p "$HERE/corpus/bytecode"
tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
for text in "$HERE"/seeds/*.txt; do
  "$TIERWRITER" assemble "$text" "$tmp"
  { printf '\001'; cat "$tmp"; } >"$HERE/corpus/bytecode/$(basename "$text" .txt)"
done
