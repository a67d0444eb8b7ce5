#!/usr/bin/env bash
# Takes screenshots of the window under Xvfb and captures them with
# ImageMagick's `import`:
#   docs/screenshots/{bitmap,picture,setup,about}-page.png  each page, the
#       program opened on it (the about page with its credits on the move);
#   docs/screenshots/about-credits.png  the about page a second later;
#   docs/screenshots/bitmap-dialog.png  the bitmap page's browse dialog with a
#       bitmap's name typed in and its preview showing.
# PIXLOOM_BUILD_DIR chooses the build folder (default: build); it is built
# when the programs are missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXLOOM_BUILD_DIR:-build}
out=docs/screenshots

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target pixloom >/dev/null

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A picture to browse for: the logo as a 16-colour bitmap.
convert ui/resources/logo.png -colors 16 -type Palette "BMP3:$work/logo.bmp"

# Runs the program on the page named by PIXLOOM_START_PAGE in a fresh X
# server and runs the commands in $2 with $id set to its window.
shoot() {
  PIXLOOM_START_PAGE=$1 HOME="$work" xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" bash -c '
    program=$1; steps=$2
    "$program" &
    pid=$!
    find_window() {
      local found=""
      for _ in $(seq 100); do
        found=$(xwininfo -root -tree 2>/dev/null | awk -v title="\"$1\"" "index(\$0, title) { print \$1; exit }")
        [ -n "$found" ] && break
        sleep 0.1
      done
      echo "$found"
    }
    id=$(find_window "Pixloom. Version 2.6")
    if [ -z "$id" ]; then echo "screenshots: the window did not appear" >&2; kill $pid; exit 1; fi
    eval "$steps"
    kill $pid
    wait $pid 2>/dev/null || true
  ' _ "$build/ui/pixloom" "$2"
}

pages=(bitmap picture setup)
for index in "${!pages[@]}"; do
  shoot "$index" "sleep 1; import -window \"\$id\" $out/${pages[$index]}-page.png"
  echo "screenshots: $out/${pages[$index]}-page.png"
done

shoot 3 "sleep 1.5; import -window \"\$id\" $out/about-page.png;
         sleep 1; import -window \"\$id\" $out/about-credits.png"
echo "screenshots: $out/about-page.png $out/about-credits.png"

# The browse button of the bitmap page, then the bitmap's name typed in.
shoot 0 "sleep 0.5
         xdotool mousemove --window \"\$id\" 184 124 click 1
         dialog=\$(find_window Open)
         if [ -z \"\$dialog\" ]; then echo 'screenshots: the dialog did not appear' >&2; exit 1; fi
         sleep 0.5
         xdotool type --delay 10 '$work/logo.bmp'
         sleep 0.5
         # From the screen: some of its boxes are windows of their own, which
         # a capture of the dialog window alone shows black.
         geometry=\$(xwininfo -id \"\$dialog\" | awk '/Absolute upper-left X/ { x = \$4 } /Absolute upper-left Y/ { y = \$4 } /Width:/ { w = \$2 } /Height:/ { h = \$2 } END { printf \"%dx%d+%d+%d\", w, h, x, y }')
         import -window root -crop \"\$geometry\" +repage $out/bitmap-dialog.png"
echo "screenshots: $out/bitmap-dialog.png"
