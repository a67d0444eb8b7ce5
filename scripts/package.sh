#!/usr/bin/env bash
# Builds the Debian package of Pixloom: a Release build in build-pkg (or
# PIXLOOM_PKG_DIR) of the programs and what installs with them, then
# `cpack -G DEB` there, from the same install rules as `cmake --install`.
# Further arguments go to cmake (e.g. -DPIXLOOM_BUILD_UI=OFF). Prints the
# package's path:
#   bash scripts/package.sh      ->  build-pkg/pixloom_2.6.0_amd64.deb
#   sudo apt install ./build-pkg/pixloom_2.6.0_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PIXLOOM_PKG_DIR:-build-pkg}
# The page, pixloom.html, built apart with emscripten; the package installs it.
bash scripts/web.sh --build-only
page=$PWD/${PIXLOOM_WEB_DIR:-build-web}/pixloom.html
# No tests or benchmarks; and cpack builds nothing beyond the targets below
# (not the fuzz replay programs of `all`). Warnings are the main build's to
# refuse (scripts/test.sh), not the package's.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPIXLOOM_BUILD_TESTS=OFF -DPIXLOOM_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DPIXLOOM_WEB_PAGE="$page" "$@" >/dev/null
targets=(pixloom-cli pixloom-cli-man)
if grep -q '^PIXLOOM_BUILD_UI:BOOL=ON$' "$build/CMakeCache.txt"; then targets+=(pixloom); fi
cmake --build "$build" --target "${targets[@]}"
rm -f "$build"/pixloom_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/pixloom_*.deb
