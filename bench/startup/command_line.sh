#!/usr/bin/env bash
# A command-line conversion of one bitmap by the window program, whole
# process under Qt's offscreen platform (`pixloom FILE 3`, as the file
# manager's verb starts it), against pixloom-cli on the same file
# (`pixloom-cli to-cat -y -m 3 FILE`): median wall time of RUNS starts each,
# taken in turns.
#
#   bench/startup/command_line.sh [RUNS]    (default 20)
# PIXLOOM_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
runs=${1:-20}
build=${PIXLOOM_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then cmake -S . -B "$build" -G Ninja >/dev/null; fi
cmake --build "$build" --target pixloom pixloom-cli >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config"
cp examples/pixloom-sample.bmp "$scratch/sample.bmp"

one() {  # prints the microseconds one conversion took
  rm -f "$scratch/sample.Cat"
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  local end=${EPOCHREALTIME/./}
  [ -f "$scratch/sample.Cat" ] || { echo "command_line: $1 wrote nothing" >&2; exit 1; }
  echo $((end - start))
}
window=("$build/ui/pixloom" "$scratch/sample.bmp" 3)
cli=("$build/cli/pixloom-cli" to-cat -y -m 3 "$scratch/sample.bmp")
one "${window[@]}" >/dev/null
one "${cli[@]}" >/dev/null
for ((i = 0; i < runs; i++)); do
  one "${window[@]}" >>"$scratch/window"
  one "${cli[@]}" >>"$scratch/cli"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
w=$(median <"$scratch/window")
c=$(median <"$scratch/cli")
awk -v w="$w" -v c="$c" -v n="$runs" 'BEGIN {
  printf "one bitmap, %d runs each (offscreen)\n", n
  printf "pixloom FILE 3            %8.1f ms\n", w / 1000
  printf "pixloom-cli to-cat -m 3   %8.1f ms\n", c / 1000
  printf "ratio: %.1f\n", w / c }'
