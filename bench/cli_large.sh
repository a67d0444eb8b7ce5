#!/usr/bin/env bash
# Benchmark of pixloom-cli to-bmp on very large inputs.
#
# Makes one input at a time in a temporary folder (with
# bench/cli_large_inputs.py), runs `pixloom-cli to-bmp -y --keep-temp INPUT` on it
# PIXLOOM_BENCH_REPS times (default 3), each under GNU time for its peak
# resident memory (without GNU time, once more under bench/cli_peak_rss.py),
# then removes it and its outputs before the next one. The cases:
#   crlf          200,000,000 bytes of CR LF pairs: not a backup, so it is
#                 refused as too big ("Can't open file: It exeeds buffer."), exit 1
#   crlf-backup   the same 200,000,000 bytes, starting with "Data Name:Backup"
#                 and "%Data Record": a backup whose image is empty
#   crlf-backup-1m  the same in 1,000,000 bytes: a file to-bmp reads whole
#                 before its run, of half a million lines
#   backup-600k   a backup whose image is 600,000 bytes: over the 130,000-byte
#                 limit, so the run writes NAME.tmp with the whole image and
#                 stops ("File exeeds buffer. procedure stopped."), exit 1
#   backup-ok     a backup of exactly 130,000 image bytes: NAME1.bmp to
#                 NAME6.bmp, exit 0
# Each prints one line: the input's size, the median wall time, the highest
# peak memory of its runs against the goal, the exit status, what was
# checked, and the last message pixloom-cli printed on stderr. A check that
# fails says MISSED; the script itself fails only when it cannot run.
#
# Goal: at most 10 MB peak in every case.
#
#   bash bench/cli_large.sh [PATH/TO/pixloom-cli]
# The default binary is build-c-rel/cli/pixloom-cli; measure a Release build:
#   cmake -S . -B build-c-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_BUILD_UI=OFF
#   cmake --build build-c-rel --target pixloom-cli
# The two 200 MB inputs need 200 MB free in ${TMPDIR:-/tmp}, one at a time.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-c-rel/cli/pixloom-cli}}
reps=${PIXLOOM_BENCH_REPS:-3}
goal_mb=10

if [ ! -x "$cli" ]; then
  echo "cli_large: no pixloom-cli at $cli; build it first (see the top of this script)" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-cli-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"

# ------------------------------------------------------------------ timing
now_ns() { date +%s%N; }

# Median of the numbers on stdin (nanoseconds), in seconds.
median_seconds() {
  sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                       printf "%.4f\n", m / 1e9 }'
}

if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then gnu_time=1; else gnu_time=0; fi

# One run of "$@": its stderr to $work/stderr.txt, its exit status to
# $work/rcs and, under GNU time, its peak resident memory in kB to $work/kb.
# GNU time adds its own start to the time, a millisecond or so.
run_once() {
  local rc=0
  if [ "$gnu_time" = 1 ]; then
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" </dev/null || rc=$?
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt" >>"$work/kb"
  else
    "$@" >/dev/null 2>"$work/stderr.txt" </dev/null || rc=$?
  fi
  echo "$rc" >>"$work/rcs"
}

# The last message in pixloom-cli's stderr (file $1) on one line: messages
# start with "pixloom-cli: " and may run over several lines.
last_message() {
  sed 's/\x1b\[K//g; s/\r//g' "$1" |
    awk '/^pixloom-cli: / { m = $0; next } NF { m = m " " $0 } END { print m }'
}

# ------------------------------------------------------------------ one case
# Inputs are named after their case (NAME.cat) and converted from inside
# $work/run, so that messages carry the short name.
cd "$work/run"
clear_outputs() { find "$work/run" -mindepth 1 ! -name '*.cat' -delete; }

# "ok" for the status 0 of a check, else "MISSED".
verdict() { if [ "$1" -eq 0 ]; then echo ok; else echo MISSED; fi; }

# Runs case $1: makes its input, times it, measures it, checks and reports.
run_case() {
  local name=$1 input=$1.cat size rcs kb seconds message check
  python3 "$root/bench/cli_large_inputs.py" "$name" "$work/run/$input"
  size=$(stat -c %s "$work/run/$input")

  : >"$work/ns"
  : >"$work/rcs"
  : >"$work/kb"
  for _ in $(seq "$reps"); do
    clear_outputs
    local start end
    start=$(now_ns)
    # --keep-temp: the backup's temporary file stays, to be checked below.
    run_once "$cli" to-bmp -y --keep-temp "$input"
    end=$(now_ns)
    echo "$((end - start))" >>"$work/ns"
  done
  seconds=$(median_seconds <"$work/ns")
  # Every run's exit status, once each ("1", or "0/1" should runs differ).
  rcs=$(sort -n -u "$work/rcs" | paste -s -d /)
  message=$(last_message "$work/stderr.txt")

  # What the last timed run left behind.
  local made tmp_size=missing
  made=$(find "$work/run" -name "${name}[1-6].bmp" | wc -l)
  if [ -f "$work/run/$name.tmp" ]; then tmp_size="$(stat -c %s "$work/run/$name.tmp") bytes"; fi
  local held=0
  case $name in
    crlf)
      [[ $rcs == 1 && $message == *"exeeds buffer"* ]] || held=$?
      check="refused as too big: $(verdict "$held")" ;;
    crlf-backup | crlf-backup-1m)
      check="bitmaps $made of 6" ;;
    backup-600k)
      [[ $tmp_size == "600000 bytes" && $rcs == 1 && $message == *"File exeeds buffer. procedure stopped."* ]] ||
        held=$?
      check="$name.tmp $tmp_size (want 600000 bytes): $(verdict "$held")" ;;
    backup-ok)
      [[ $made == 6 && $rcs == 0 ]] || held=$?
      check="bitmaps $made of 6: $(verdict "$held")" ;;
  esac

  if [ "$gnu_time" = 0 ]; then
    clear_outputs
    python3 "$root/bench/cli_peak_rss.py" "$cli" to-bmp -y "$input" 2>/dev/null </dev/null >"$work/kb"
  fi
  kb=$(sort -n "$work/kb" | tail -n 1)
  rm -f "$work/run/$input"
  clear_outputs

  local mb
  mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '  %-12s %11s bytes %8s s  peak %5s MB (goal ≤ %s MB)  exit %-3s  %s  | %s\n' \
    "$name" "$size" "$seconds" "$mb" "$goal_mb" "$rcs" "$check" "${message:-(none)}"
}

# ------------------------------------------------------------------ report
echo "pixloom-cli to-bmp -y on large inputs, median of $reps runs ($cli)"
for name in crlf crlf-backup crlf-backup-1m backup-600k backup-ok; do
  run_case "$name"
done
echo "  goal: at most $goal_mb MB peak in every case"
