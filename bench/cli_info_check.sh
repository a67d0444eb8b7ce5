#!/usr/bin/env bash
# pixloom-cli info and check against cat, over 1,000 files.
#
# Makes 1,000 picture files (to-cat of copies of examples/pixloom-sample.bmp
# with a few pixel bytes varied) and 1,000 backups (copies of
# tests/data/cat/backup.cat with a few image bytes varied) in a temporary
# folder, then times, each as one process over the 1,000 files of a kind:
#   cat                          the files to /dev/null (the yardstick)
#   pixloom-cli info [--json]    what each file is and holds
#   pixloom-cli check [--json]   the findings about each file
# All take turns, PIXLOOM_BENCH_REPS times (default 7), so that a busy
# machine slows them alike; the medians are reported with their ratios to cat.
#
# Target: at most 2x cat.
#
#   bash bench/cli_info_check.sh [PATH/TO/pixloom-cli]
# The default binary is build-c-rel/cli/pixloom-cli; measure a Release build:
#   cmake -S . -B build-c-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_BUILD_UI=OFF
#   cmake --build build-c-rel --target pixloom-cli
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-c-rel/cli/pixloom-cli}}
count=${PIXLOOM_BENCH_COUNT:-1000}
reps=${PIXLOOM_BENCH_REPS:-7}

if [ ! -x "$cli" ]; then
  echo "cli_info_check: no pixloom-cli at $cli; build it first (see the top of this script)" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-info-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bitmaps" "$work/pictures" "$work/backups"

# ------------------------------------------------------------------ inputs
python3 "$root/bench/cli_make_inputs.py" "$root/examples/pixloom-sample.bmp" "$work/bitmaps" "$count"
"$cli" to-cat -y -- "$work"/bitmaps/*.bmp
mv "$work"/bitmaps/*.Cat "$work/pictures/"
python3 - "$root/tests/data/cat/backup.cat" "$work/backups" "$count" <<'PY'
import sys
from pathlib import Path
sample, folder, count = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3])
lines = sample.read_bytes().split(b"\r\n")
start = lines.index(b"%Data Record") + 1
for i in range(count):
    copy = list(lines)
    # Four digits of picture data changed, each to another hexadecimal digit.
    for j in range(4):
        n = start + 40 + (i * 131 + j * 97) % 500
        line = bytearray(copy[n])
        at = (i * 7 + j * 13) % len(line)
        line[at] = b"0123456789ABCDEF"[(i + j) % 16]
        copy[n] = bytes(line)
    (folder / f"{i:04d}.cat").write_bytes(b"\r\n".join(copy))
PY

# Every file must be read as what it is, and be clean.
for kind in pictures backups; do
  if ! "$cli" info -- "$work/$kind"/* >/dev/null || ! "$cli" check -- "$work/$kind"/* >/dev/null; then
    echo "cli_info_check: info or check did not take every one of the $kind" >&2
    exit 1
  fi
done

# ------------------------------------------------------------------ timing
now_ns() { date +%s%N; }

median_seconds() {
  sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                       printf "%.4f\n", m / 1e9 }'
}

time_ns() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null
  end=$(now_ns)
  echo "$((end - start))"
}

run_cat() { cat -- "$work/$1"/* >/dev/null; }
run_info() { "$cli" info -- "$work/$1"/* >/dev/null; }
run_info_json() { "$cli" info --json -- "$work/$1"/* >/dev/null; }
run_check() { "$cli" check -- "$work/$1"/* >/dev/null; }
run_check_json() { "$cli" check --json -- "$work/$1"/* >/dev/null; }

commands=(cat info info_json check check_json)
for kind in pictures backups; do
  for c in "${commands[@]}"; do : >"$work/$kind-$c.ns"; done
done
for _ in $(seq "$reps"); do
  for kind in pictures backups; do
    for c in "${commands[@]}"; do time_ns "run_$c" "$kind" >>"$work/$kind-$c.ns"; done
  done
done

# ------------------------------------------------------------------ report
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "pixloom-cli info and check, $count files each, median of $reps runs ($cli)"
printf '  %-16s %-24s %-24s\n' "" "picture files (x cat)" "backups (x cat)"
row() {
  local name=$1 c=$2 p b rp rb
  p=$(median_seconds <"$work/pictures-$c.ns")
  b=$(median_seconds <"$work/backups-$c.ns")
  if [ "$c" = cat ]; then
    printf '  %-16s %7s s %14s %7s s\n' "$name" "$p" "" "$b"
    return
  fi
  rp=$(ratio "$p" "$(median_seconds <"$work/pictures-cat.ns")")
  rb=$(ratio "$b" "$(median_seconds <"$work/backups-cat.ns")")
  printf '  %-16s %7s s %5sx %-6s %7s s %5sx %-6s\n' "$name" "$p" "$rp" "$(verdict "$rp" 2)" \
    "$b" "$rb" "$(verdict "$rb" 2)"
}
row "cat" cat
row "info" info
row "info --json" info_json
row "check" check
row "check --json" check_json
echo "  target: at most 2x cat"
