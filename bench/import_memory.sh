#!/usr/bin/env bash
# Peak resident memory of pixloom-cli import, one process an input, against
# the goal of at most 64 MB whatever the input:
#   an animated WebP of a few hundred bytes with an 8192 x 8192 canvas;
#   a 32-bit BMP of 8192 x 8191 pixels (256 MB), an 8-bit one of 8000 x 6000;
#   a GIF of 35 bytes whose screen is 16000 x 15000 pixels;
#   255 MB of zeros, and /dev/zero: no picture, refused from the first bytes;
#   a 12,000 x 9,000 JPEG and PNG, an 8,000 x 6,000 lossy WebP;
#   a progressive JPEG of 316 valid scans, 4400 x 4400 pixels, if one is
#     given (PIXLOOM_SCANS_JPEG): shown at an eighth, it is read from its DC
#     scan alone, its AC scans skipped unread.
# Then the pictures that their library must hold whole, against the goal of
# at most what it holds and 16 MB: a progressive JPEG (its coefficients,
# 128 bytes a block), an interlaced PNG (its rows), a lossless WebP (its
# ARGB pixels, and the file) and a run-length coded BMP (SDL2's picture, a
# byte a pixel), each of 24 million pixels or so (the WebP 8000 x 8000) and,
# with PIXLOOM_BENCH_100MP=1, of 100 million (10000 x 10000).
# Each line gives the outcome (imported, or the first words of the refusal),
# the time and the peak memory, measured by GNU time (/usr/bin/time -v).
#
#   bash bench/import_memory.sh [PATH/TO/pixloom-cli]
# The default binary is build-rel/cli/pixloom-cli (see bench/cli_import.sh).
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-rel/cli/pixloom-cli}}
limit_mb=64
if [ ! -x "$cli" ]; then
  echo "import_memory: no pixloom-cli at $cli; build it first" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "import_memory: GNU time is needed (Debian: time)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-import-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

make_input() { /usr/bin/python3 "$root/bench/import_memory_inputs.py" "$1" "$work/$2"; }
make_input webp-canvas canvas.webp
make_input bmp-32bit big.bmp
make_input bmp-8bit big8.bmp
make_input gif-screen screen.gif
make_input zeros zeros.bin
make_input jpeg-big big.jpg
make_input png-big big.png
make_input webp-big big.webp
make_input jpeg-progressive progressive.jpg
make_input png-interlaced interlaced.png
make_input webp-lossless lossless.webp
make_input bmp-rle8 rle8.bmp
if [ "${PIXLOOM_BENCH_100MP:-}" = 1 ]; then
  for case in jpeg-progressive:progressive100.jpg png-interlaced:interlaced100.png \
    webp-lossless:lossless100.webp bmp-rle8:rle8_100.bmp; do
    make_input "${case%%:*}:10000x10000" "${case#*:}"
  done
fi

missed=0
# measure WHAT INPUT [HELD]: HELD, the bytes the library holds whole, sets
# the goal at that and 16 MB instead of the streaming limit.
measure() {
  local what=$1 input=$2 held=${3:-} status=0
  /usr/bin/time -v -o "$work/time.txt" "$cli" import -y -o "$work/out.Cat" "$input" \
    >/dev/null 2>"$work/err.txt" || status=$?
  local kb seconds outcome mb
  kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
  if [ "$status" -eq 0 ]; then
    outcome=imported
  else
    outcome=$(grep -v '^Command exited' "$work/err.txt" | head -1 | sed 's/^[^:]*: [^:]*: //' |
      cut -c1-48)
  fi
  mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
  local verdict=ok goal=$limit_mb
  if [ -n "$held" ]; then goal=$(awk -v h="$held" 'BEGIN { printf "%.1f", h / 1048576 + 16 }'); fi
  if awk -v m="$mb" -v l="$goal" 'BEGIN { exit !(m > l) }'; then verdict=MISSED; missed=1; fi
  if [ -n "$held" ]; then
    outcome="$outcome (held $(awk -v h="$held" 'BEGIN { printf "%.1f", h / 1048576 }') MB)"
  fi
  printf '  %-34s %8s MB %9s  %-6s %s\n' "$what" "$mb" "$seconds" "$verdict" "$outcome"
}

echo "pixloom-cli import, peak memory (target at most $limit_mb MB) ($cli)"
measure "animated WebP, 8192 x 8192 canvas" "$work/canvas.webp"
measure "32-bit BMP, 8192 x 8191" "$work/big.bmp"
measure "8-bit BMP, 8000 x 6000" "$work/big8.bmp"
measure "GIF, 16000 x 15000 screen" "$work/screen.gif"
measure "255 MB of zeros" "$work/zeros.bin"
measure "/dev/zero" /dev/zero
measure "JPEG, 12000 x 9000" "$work/big.jpg"
measure "PNG, 12000 x 9000" "$work/big.png"
measure "lossy WebP, 8000 x 6000" "$work/big.webp"
if [ -n "${PIXLOOM_SCANS_JPEG:-}" ]; then
  measure "progressive JPEG, 316 scans" "$PIXLOOM_SCANS_JPEG"
fi

file_size() { stat -c %s "$1"; }
echo "held whole by their library (target at most what it holds and 16 MB)"
# 4:2:0: a block of each 8 x 8 pixels of lightness, and of 16 x 16 of each colour
measure "progressive JPEG, 6000 x 4000" "$work/progressive.jpg" $(((750 * 500 + 2 * 375 * 250) * 128))
measure "interlaced PNG, 6000 x 4000" "$work/interlaced.png" $((6000 * 4000 * 3))
measure "lossless WebP, 8000 x 8000" "$work/lossless.webp" \
  $((8000 * 8000 * 4 + $(file_size "$work/lossless.webp")))
measure "RLE8 BMP, 8000 x 6000" "$work/rle8.bmp" $((8000 * 6000))
if [ "${PIXLOOM_BENCH_100MP:-}" = 1 ]; then
  measure "progressive JPEG, 10000 x 10000" "$work/progressive100.jpg" \
    $(((1250 * 1250 + 2 * 625 * 625) * 128))
  measure "interlaced PNG, 10000 x 10000" "$work/interlaced100.png" $((10000 * 10000 * 3))
  measure "lossless WebP, 10000 x 10000" "$work/lossless100.webp" \
    $((10000 * 10000 * 4 + $(file_size "$work/lossless100.webp")))
  measure "RLE8 BMP, 10000 x 10000" "$work/rle8_100.bmp" $((10000 * 10000))
fi
exit "$missed"
