#!/usr/bin/env bash
# Benchmark of pixloom-cli import, whole processes side by side:
#   a 4000 x 3000 JPEG photograph to a picture file, against ImageMagick's
#     convert scaling the same JPEG to 128 x 64 (with white bars) and
#     remapping it onto the four colours with Floyd-Steinberg;
#   a 128 x 64 PNG to a picture file, against to-cat of the same picture as
#     a 16-colour bitmap.
# The commands take turns, PIXLOOM_BENCH_REPS times (default 9), so that a
# busy machine slows them alike; the medians are reported with their ratios,
# and the peak resident memory of one more import of the JPEG.
#
# Targets: the JPEG in at most half of convert's time; the PNG in at most
# 1.5 x to-cat's.
#
#   bash bench/cli_import.sh [PATH/TO/pixloom-cli]
# The default binary is build-rel/cli/pixloom-cli; measure a Release build:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_BUILD_UI=OFF
#   cmake --build build-rel --target pixloom-cli
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-rel/cli/pixloom-cli}}
reps=${PIXLOOM_BENCH_REPS:-9}
convert=${PIXLOOM_CONVERT:-/usr/bin/convert}

if [ ! -x "$cli" ]; then
  echo "cli_import: no pixloom-cli at $cli; build it first (see the top of this script)" >&2
  exit 2
fi
if [ ! -x "$convert" ]; then
  echo "cli_import: ImageMagick's convert is needed as the yardstick (Debian: imagemagick)" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# ------------------------------------------------------------------ inputs
# A photograph-like 4000 x 3000 JPEG: ImageMagick's rose, scaled up, with a
# fractal over it for fine detail everywhere.
"$convert" -seed 7 -size 4000x3000 plasma:fractal \( rose: -resize 4000x3000! \) \
  -compose overlay -composite -quality 90 photo.jpg
# The four colours as a palette for remap: white, red, blue, green.
"$convert" -size 1x1 xc:white xc:red xc:blue 'xc:rgb(0,128,0)' +append palette.png
# A 128 x 64 picture in the four colours, as a PNG and as a 16-colour bitmap.
"$cli" import -y --bmp -o small.bmp photo.jpg
"$convert" small.bmp small.png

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

import_photo() { "$cli" import -y -o photo.Cat photo.jpg; }
convert_photo() {
  "$convert" photo.jpg -resize 128x64 -background white -gravity center -extent 128x64 \
    -dither FloydSteinberg -remap palette.png photo-im.bmp
}
import_small() { "$cli" import -y -o small-import.Cat small.png; }
to_cat_small() { "$cli" to-cat -y -o small-to-cat.Cat small.bmp; }

# Each once before timing: all must work, and the caches are warm.
import_photo && convert_photo && import_small && to_cat_small
for f in import-photo convert-photo import-small to-cat-small; do : >"$f.ns"; done
for _ in $(seq "$reps"); do
  time_ns import_photo >>import-photo.ns
  time_ns convert_photo >>convert-photo.ns
  time_ns import_small >>import-small.ns
  time_ns to_cat_small >>to-cat-small.ns
done
s_import_photo=$(median_seconds <import-photo.ns)
s_convert_photo=$(median_seconds <convert-photo.ns)
s_import_small=$(median_seconds <import-small.ns)
s_to_cat_small=$(median_seconds <to-cat-small.ns)
/usr/bin/time -v -o time.txt "$cli" import -y -o photo.Cat photo.jpg
peak_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' time.txt)

# ------------------------------------------------------------------ report
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'; }
r_photo=$(ratio "$s_import_photo" "$s_convert_photo")
r_small=$(ratio "$s_import_small" "$s_to_cat_small")
echo "pixloom-cli import, median of $reps runs ($cli)"
printf '  %-44s %7s s\n' "import of a 4000 x 3000 JPEG" "$s_import_photo"
printf '  %-44s %7s s\n' "convert: scale to 128 x 64 and remap" "$s_convert_photo"
printf '  %-44s %7sx %s (target at most 0.5)\n' "  import / convert" "$r_photo" \
  "$(verdict "$r_photo" 0.5)"
printf '  %-44s %7s MB\n' "  import's peak memory" "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '  %-44s %7s s\n' "import of a 128 x 64 PNG" "$s_import_small"
printf '  %-44s %7s s\n' "to-cat of the same picture as a bitmap" "$s_to_cat_small"
printf '  %-44s %7sx %s (target at most 1.5)\n' "  import / to-cat" "$r_small" \
  "$(verdict "$r_small" 1.5)"
