#!/usr/bin/env bash
# Takes a screenshot of each page of the window: starts the program under
# Xvfb once per page, opened on that page, and captures the window with
# ImageMagick's `import`. Writes docs/screenshots/{bitmap,picture,setup,about}-page.png.
# PIXLOOM_BUILD_DIR chooses the build folder (default: build); it is built
# when the program is missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXLOOM_BUILD_DIR:-build}
out=docs/screenshots

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target pixloom >/dev/null

mkdir -p "$out"
pages=(bitmap picture setup about)
for index in "${!pages[@]}"; do
  name=${pages[$index]}
  PIXLOOM_START_PAGE=$index xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" bash -c '
    program=$1; target=$2
    "$program" &
    pid=$!
    id=""
    for _ in $(seq 100); do
      id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Pixloom. Version 2.6\"/ { print \$1; exit }")
      [ -n "$id" ] && break
      sleep 0.1
    done
    if [ -z "$id" ]; then echo "screenshots: the window did not appear" >&2; kill $pid; exit 1; fi
    sleep 1
    import -window "$id" "$target"
    kill $pid
    wait $pid 2>/dev/null || true
  ' _ "$build/ui/pixloom" "$out/$name-page.png"
  echo "screenshots: $out/$name-page.png"
done
