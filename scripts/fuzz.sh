#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and fuzzes each,
# starting from its saved inputs in fuzz/corpus/NAME/.
#
#   scripts/fuzz.sh SECONDS    a campaign: every target runs SECONDS long. What
#                              it finds that adds coverage is merged into
#                              fuzz/corpus/NAME/ (minimised: an input is kept
#                              only for coverage nothing kept before has), and
#                              each target's executions, coverage and corpus
#                              size are printed.
#   scripts/fuzz.sh --runs N   the short run of the tests: N executions a
#                              target, nothing saved.
#
# Exits non-zero on any finding (a crash, a failed check, a leak, a slow or
# greedy input); the input is kept in build-fuzz/findings/NAME/ and its log in
# build-fuzz/logs/NAME.log. Once mended, copy the input into fuzz/corpus/NAME/:
# the replay test runs it from then on.
#   PIXLOOM_FUZZ_JOBS=N       fuzzes N targets at once (default 1)
#   PIXLOOM_FUZZ_TARGETS="a b" only these targets
#   PIXLOOM_FUZZ_BUILD_DIR    the build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fuzz.sh SECONDS | --runs N" >&2; exit 2; }
mode=campaign
if [ "${1:-}" = --runs ]; then
  mode=runs
  limit=${2:-}
else
  limit=${1:-}
fi
[[ "$limit" =~ ^[1-9][0-9]*$ ]] || usage

build=${PIXLOOM_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${PIXLOOM_FUZZ_JOBS:-1}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXLOOM_BUILD_UI=OFF -DPIXLOOM_BUILD_BENCH=OFF -DPIXLOOM_BUILD_TESTS=OFF -DPIXLOOM_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" >/dev/null

targets=()
for fuzzer in "$build"/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzzer)
  if [ -n "${PIXLOOM_FUZZ_TARGETS:-}" ] && [[ " $PIXLOOM_FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }
mkdir -p "$build/logs"

# One target: fuzz, then (in a campaign) merge and report. Exit status 0, or
# 1 with a finding.
fuzz_one() {
  local name=$1 fuzzer="$build/fuzz/$1_fuzzer" log="$build/logs/$1.log"
  local scratch findings="$build/findings/$1"
  scratch=$(mktemp -d)
  mkdir -p "$findings"
  local common=(-max_len=140000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix="$findings/")
  local status=0
  if [ "$mode" = runs ]; then
    "$fuzzer" "${common[@]}" -runs="$limit" -seed=1 "$scratch" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  else
    "$fuzzer" "${common[@]}" -max_total_time="$limit" "$scratch" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  fi
  if [ $status -ne 0 ]; then
    tail -30 "$log" >&2
    echo "fuzz: $name: a finding; the input is in $findings/, the log in $log" >&2
    rm -rf "$scratch"
    return 1
  fi
  local executions coverage
  executions=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{ print $2 }')
  if [ "$mode" = campaign ]; then
    "$fuzzer" -merge=1 -max_len=140000 "fuzz/corpus/$name" "$scratch" >>"$log" 2>&1 || {
      echo "fuzz: $name: the merge failed; see $log" >&2; rm -rf "$scratch"; return 1; }
    local files bytes
    files=$(find "fuzz/corpus/$name" -type f | wc -l)
    bytes=$(du -sb "fuzz/corpus/$name" | awk '{ print $1 }')
    echo "fuzz: $name: $limit s, $executions executions, cov: $coverage, corpus $files files ($bytes bytes)"
  else
    echo "fuzz: $name: $executions executions, cov: $coverage"
  fi
  rm -rf "$scratch"
}

failed=0
running=0
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
