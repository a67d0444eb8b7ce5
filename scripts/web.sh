#!/usr/bin/env bash
# Builds the page, pixloom.html (the core compiled to WebAssembly with
# Debian's emscripten, the page's HTML, CSS and JS inlined around it), in
# build-web/ (or PIXLOOM_WEB_DIR), and runs its tests: the module's calls
# under node, the core's own tests under node, and the page in headless
# Chromium against pixloom-cli, whose outputs it must match byte for byte;
# its Calculator part against the calculator stand-in beside PIXLOOM-CLI's
# build (tests/pixloom_calculator_stand_in), as pixloom-cli's link is.
#   bash scripts/web.sh [PIXLOOM-CLI]   default PIXLOOM-CLI: build/cli/pixloom-cli
#   bash scripts/web.sh --build-only    the page alone (scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PIXLOOM_WEB_DIR:-build-web}
# Debian's emscripten finds acorn there when it links.
export NODE_PATH=/usr/share/nodejs
tests=ON
if [ "${1:-}" = --build-only ]; then tests=OFF; fi
emcmake cmake -S web -B "$build" -G Ninja -DPIXLOOM_WEB_CORE_TESTS=$tests >/dev/null
cmake --build "$build"
echo "web: $build/pixloom.html"
if [ $tests = OFF ]; then exit 0; fi

cli=${1:-build/cli/pixloom-cli}
[ -x "$cli" ] || { echo "web.sh: no pixloom-cli at $cli (build it first)" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure -j2
/usr/bin/python3 web/tests/browser_test.py --page "$build/pixloom.html" --cli "$cli"
stand_in=$(dirname "$cli")/../tests/pixloom_calculator_stand_in
[ -x "$stand_in" ] || { echo "web.sh: no calculator stand-in at $stand_in" >&2; exit 1; }
/usr/bin/python3 web/tests/link_browser_test.py --page "$build/pixloom.html" --cli "$cli" \
  --stand-in "$stand_in"
