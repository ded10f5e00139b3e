#!/usr/bin/env bash
# Writes the seed inputs of tests/fuzz/corpus with the project's own writers:
# each harness writes its own (VYL_FUZZ_SEEDS), the bytecode seeds are the
# test bytecode writer's files of tests/fuzz/seeds/*.txt behind a control
# byte of 1, and with VYL (a built vyl) the trie's seeds are the data files
# of real runs: of the example program, and of the example's objects with
# the objects and "main" of each tests/fuzz/seeds/trie/*.txt, cut to the
# harness's form (the header, then the bytes from 4,096 to the untouched
# rest). Inputs named regress-* (failures found and fixed) are kept.
# Usage: make_seeds.sh HARNESSES TIERWRITER [VYL] (HARNESSES: build/fuzz/tests/fuzz)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$1"
TIERWRITER="$2"
VYL="${3:+$(realpath "$3")}"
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

[ -n "$VYL" ] || exit 0
EXAMPLE="$HERE/../../examples/hello.txt"
mkdir -p "$HERE/corpus/trie"
# One run in a fresh folder; the data file it leaves, cut.
trie_seed() {
  local name="$1" text="$2" dir
  dir="$(mktemp -d)"
  "$TIERWRITER" assemble "$text" "$dir/DEFAULT.tier"
  (cd "$dir" && "$VYL" -current 0 BLIND >/dev/null 2>&1)
  local file allocated free
  file="$(ls "$dir"/primary.*.mem)"
  allocated="$(od -An -t u8 -j 0 -N 8 "$file" | tr -d ' ')"
  free="$(od -An -t u8 -j 8 -N 8 "$file" | tr -d ' ')"
  { head -c 1456 "$file"; dd if="$file" iflag=skip_bytes,count_bytes skip=4096 count=$((allocated - free - 4096)) status=none; } \
    >"$HERE/corpus/trie/$name"
  rm -rf "$dir"
}
trie_seed hello "$EXAMPLE"
for text in "$HERE"/seeds/trie/*.txt; do
  { sed '/^# main:/,$d' "$EXAMPLE"; cat "$text"; } >"$tmp"
  trie_seed "$(basename "$text" .txt)" "$tmp"
done
