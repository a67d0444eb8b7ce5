#!/usr/bin/env bash
# Installs what is missing, builds the window and pixloom-cli (which the
# README's next steps use) and starts the window.
# Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PIXLOOM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target pixloom pixloom-cli
exec "$build/ui/pixloom" "$@"
