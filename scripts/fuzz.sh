#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its saved inputs.
# Argument: runs per target (default 1000000). New findings land in
# fuzz/corpus/NAME/ only when PIXLOOM_FUZZ_SAVE=1.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
build=${PIXLOOM_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXLOOM_BUILD_UI=OFF -DPIXLOOM_BUILD_BENCH=OFF -DPIXLOOM_BUILD_TESTS=OFF -DPIXLOOM_BUILD_FUZZ=ON >/dev/null
cmake --build "$build"
for fuzzer in "$build"/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzzer)
  scratch=$(mktemp -d)
  corpus=("$scratch")
  if [ "${PIXLOOM_FUZZ_SAVE:-0}" = 1 ]; then corpus=("fuzz/corpus/$name"); fi
  echo "fuzz: $name, $runs runs"
  "$fuzzer" -runs="$runs" -max_len=140000 -seed=1 -print_final_stats=0 -artifact_prefix="$scratch/" \
    "${corpus[@]}" "fuzz/corpus/$name" 2>"$scratch.log" || { tail -40 "$scratch.log"; echo "fuzz: $name failed; the input is in $scratch"; exit 1; }
  rm -rf "$scratch" "$scratch.log"
done
