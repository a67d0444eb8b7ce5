#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the whole program (core, cli, window) with warnings as errors, and its tests;
#   2. the Debian package (scripts/package.sh), unpacked and checked: its files
#      against tests/install/expected-files.txt, its programs run from there;
#   3. the page, pixloom.html, built for WebAssembly (scripts/web.sh): the core's
#      tests under node, the page in headless Chromium against pixloom-cli;
#   4. a short libFuzzer run of every fuzz target (clang), from its saved inputs;
#   5. core and pixloom-cli again under AddressSanitizer and UBSan, and their tests;
#   6. the Windows build, cross-compiled, and its tests under wine64 (scripts/windows.sh).
# PIXLOOM_QUICK=1 runs step 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PIXLOOM_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S . -B "$build" -G Ninja -DPIXLOOM_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2

if [ "${PIXLOOM_QUICK:-0}" = 1 ]; then exit 0; fi

echo "== package"
started=$SECONDS
PIXLOOM_PKG_DIR="$build-pkg" bash scripts/package.sh
deb=$(ls "$build-pkg"/pixloom_*.deb)
# The package's contents, for the record: $build-pkg/dpkg-contents.log.
dpkg -c "$deb" | tee "$build-pkg/dpkg-contents.log"
dpkg-deb -f "$deb" Package Version Architecture Depends
bash tests/install/check_tree.sh deb "$deb"
echo "package: $((SECONDS - started)) s"

echo "== web page"
started=$SECONDS
bash scripts/web.sh "$build/cli/pixloom-cli"
echo "web: $((SECONDS - started)) s"

echo "== fuzz"
bash scripts/fuzz.sh --runs 20000

echo "== sanitizers: address, undefined"
cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIXLOOM_WERROR=ON \
  -DPIXLOOM_BUILD_UI=OFF -DPIXLOOM_BUILD_BENCH=OFF -DPIXLOOM_SANITIZE=address,undefined
cmake --build "$build-asan"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$build-asan" --output-on-failure -j2

echo "== windows"
bash scripts/windows.sh
