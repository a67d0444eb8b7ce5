#!/usr/bin/env bash
# Benchmark of pixloom-cli import, whole processes side by side:
#   a 4000 x 3000 JPEG photograph (scikit-image's chelsea.png enlarged,
#   quality 90), baseline and progressive, to a picture file, against the
#   fastest forms of the same job in ImageMagick (convert with a
#   jpeg:size=256x128 hint, so that libjpeg decodes it smaller, scaling in
#   linear light to 128 x 64 with white bars and remapping onto the four
#   colours with Floyd-Steinberg) and in ffmpeg (area scaling, white pad,
#   paletteuse onto the four colours);
#   a 128 x 64 PNG to a picture file, against to-cat of the same picture as
#   a 16-colour bitmap.
# The commands take turns, PIXLOOM_BENCH_REPS times (default 9), so that a
# busy machine slows them alike; the medians of the elapsed times are
# reported with their ratios, the CPU times (user and system) beside them,
# and the peak resident memory of one more import of each JPEG.
#
# Targets: each JPEG in at most 0.5 x convert's time (ffmpeg's is shown for
# comparison); the PNG in at most 2 x to-cat's.
#
#   bash bench/cli_import.sh [PATH/TO/pixloom-cli]
# The default binary is build-rel/cli/pixloom-cli; measure a Release build:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_BUILD_UI=OFF
#   cmake --build build-rel --target pixloom-cli
# ImageMagick, ffmpeg and the photograph: bash scripts/install-deps.sh --bench
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-rel/cli/pixloom-cli}}
reps=${PIXLOOM_BENCH_REPS:-9}
convert=${PIXLOOM_CONVERT:-/usr/bin/convert}
ffmpeg=${PIXLOOM_FFMPEG:-/usr/bin/ffmpeg}
source=${PIXLOOM_BENCH_PHOTO:-/usr/lib/python3/dist-packages/skimage/data/chelsea.png}

if [ ! -x "$cli" ]; then
  echo "cli_import: no pixloom-cli at $cli; build it first (see the top of this script)" >&2
  exit 2
fi
if [ ! -x "$convert" ] || [ ! -x "$ffmpeg" ] || [ ! -f "$source" ]; then
  echo "cli_import: ImageMagick's convert, ffmpeg and scikit-image's chelsea.png are needed" \
    "(bash scripts/install-deps.sh --bench)" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# ------------------------------------------------------------------ inputs
# A 4000 x 3000 photograph, baseline (colour at full resolution, as
# ImageMagick writes quality 90) and progressive (colour halved both ways:
# its coefficients, held whole, take 36 MB, within the 48 MB limit).
"$convert" "$source" -resize 4000x3000! -quality 90 photo.jpg
"$convert" "$source" -resize 4000x3000! -quality 90 -sampling-factor 2x2 -interlace JPEG \
  progressive.jpg
# The four colours as palettes: a row for remap, 16 x 16 for paletteuse.
"$convert" -size 1x1 xc:white xc:red xc:blue 'xc:rgb(0,128,0)' +append palette.png
"$convert" \( -size 1x1 xc:white xc:red +append \) \( -size 1x1 xc:blue 'xc:rgb(0,128,0)' +append \) \
  -append -scale 800% +repage PNG24:palette256.png
# A 128 x 64 picture in the four colours, as a PNG and as a 16-colour bitmap.
"$cli" import -y --bmp -o small.bmp photo.jpg
"$convert" small.bmp small.png

# ------------------------------------------------------------------ timing
# The median of a column of seconds.
median_seconds() {
  sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                       printf "%.4f\n", m }'
}
# The seconds a command takes, elapsed and of CPU (user and system, its
# children's included): one line, two numbers.
time_seconds() {
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

import_jpeg() { "$cli" import -y -o "$1.Cat" "$1.jpg"; }
convert_jpeg() {
  "$convert" -define jpeg:size=256x128 "$1.jpg" -colorspace RGB -resize 128x64 -colorspace sRGB \
    -background white -gravity center -extent 128x64 -dither FloydSteinberg -remap palette.png \
    "$1-im.bmp"
}
ffmpeg_jpeg() {
  "$ffmpeg" -nostdin -loglevel error -y -i "$1.jpg" -i palette256.png -lavfi \
    "[0]scale=128:64:force_original_aspect_ratio=decrease:flags=area,pad=128:64:(ow-iw)/2:(oh-ih)/2:white[s];[s][1]paletteuse" \
    "$1-ff.bmp"
}
import_small() { "$cli" import -y -o small-import.Cat small.png; }
to_cat_small() { "$cli" to-cat -y -o small-to-cat.Cat small.bmp; }

jpeg_jobs=()
for j in photo progressive; do
  jpeg_jobs+=("import_jpeg $j" "convert_jpeg $j" "ffmpeg_jpeg $j")
done
small_jobs=(import_small to_cat_small)
jobs=("${jpeg_jobs[@]}" "${small_jobs[@]}")
# Each once before timing: all must work, and the caches are warm.
for job in "${jobs[@]}"; do $job >/dev/null; done
for job in "${jobs[@]}"; do : >"${job// /-}.times"; done
# The JPEG jobs take turns, and then the small ones, apart from the large
# processes that would leave them cold caches.
for group in jpeg_jobs small_jobs; do
  declare -n turn=$group
  for _ in $(seq "$reps"); do
    for job in "${turn[@]}"; do
      # shellcheck disable=SC2086  # the job is a function and its argument
      time_seconds $job >>"${job// /-}.times"
    done
  done
done
declare -A s cpu
for job in "${jobs[@]}"; do
  s[$job]=$(cut -d' ' -f1 "${job// /-}.times" | median_seconds)
  cpu[$job]=$(cut -d' ' -f2 "${job// /-}.times" | median_seconds)
done
peak_mb() {
  /usr/bin/time -v -o time.txt "$cli" import -y -o "$1.Cat" "$1.jpg"
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); printf "%.1f", $2 / 1024 }' time.txt
}

# ------------------------------------------------------------------ report
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'; }
line() { printf '  %-44s %7s s  (CPU %s s)\n' "$1" "${s[$2]}" "${cpu[$2]}"; }
echo "pixloom-cli import, median of $reps runs, elapsed (and CPU) ($cli)"
for j in photo progressive; do
  r_convert=$(ratio "${s[import_jpeg $j]}" "${s[convert_jpeg $j]}")
  r_ffmpeg=$(ratio "${s[import_jpeg $j]}" "${s[ffmpeg_jpeg $j]}")
  what="4000 x 3000 JPEG"
  [ "$j" = progressive ] && what="4000 x 3000 progressive JPEG"
  line "import of a $what" "import_jpeg $j"
  line "convert -define jpeg:size=256x128, remap" "convert_jpeg $j"
  line "ffmpeg: scale, pad, paletteuse" "ffmpeg_jpeg $j"
  printf '  %-44s %7sx %s (target at most 0.5)\n' "  import / convert" "$r_convert" \
    "$(verdict "$r_convert" 0.5)"
  printf '  %-44s %7sx\n' "  import / ffmpeg" "$r_ffmpeg"
  printf '  %-44s %7s MB\n' "  import's peak memory" "$(peak_mb "$j")"
done
r_small=$(ratio "${s[import_small]}" "${s[to_cat_small]}")
line "import of a 128 x 64 PNG" import_small
line "to-cat of the same picture as a bitmap" to_cat_small
printf '  %-44s %7sx %s (target at most 2)\n' "  import / to-cat" "$r_small" \
  "$(verdict "$r_small" 2)"
