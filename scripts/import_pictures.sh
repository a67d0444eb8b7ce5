#!/usr/bin/env bash
# Makes the before-and-after pictures of pixloom-cli import in docs/import/:
# for each source, the picture fitted to 128 x 64, what import makes of it,
# and what ImageMagick's Floyd-Steinberg remap onto the same four colours
# makes of the same fitted picture, side by side and three times enlarged.
#
#   bash scripts/import_pictures.sh [PATH/TO/pixloom-cli]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/pixloom-cli}
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
convert=/usr/bin/convert
out=$root/docs/import
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$convert" rose: rose.png
"$convert" logo: -trim logo.png
"$convert" -size 256x128 xc:white -stroke black -strokewidth 3 -fill none \
  -draw 'circle 64,64 64,20' -draw 'line 120,20 240,110' -stroke red \
  -draw 'rectangle 140,30 220,80' -draw 'line 10,120 250,100' lines.png
"$convert" -size 256x128 gradient:yellow-navy gradient.png
"$convert" -size 1x1 xc:white xc:red xc:blue 'xc:rgb(0,128,0)' +append palette.png

for name in rose logo lines gradient; do
  # The fitted picture, scaled in linear light and letterboxed onto white.
  "$convert" "$name.png" -colorspace RGB -resize 128x64 -colorspace sRGB -background white \
    -gravity center -extent 128x64 "PNG24:$name-fitted.png"
  "$cli" import -y --bmp -o "$name-ours.bmp" "$name.png"
  "$convert" "$name-fitted.png" -dither FloydSteinberg -remap palette.png "PNG24:$name-im.png"
  "$convert" "$name-fitted.png" "$name-ours.bmp" "$name-im.png" -scale 300% \
    -bordercolor '#808080' -border 2 +append "$out/$name.png"
done
echo "import_pictures: wrote $(ls "$out" | wc -l) pictures to $out"
