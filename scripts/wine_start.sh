#!/usr/bin/env bash
# Runs one Windows test program under Wine, as ctest's command:
#   wine_start.sh WINE PROGRAM.exe [ARGS...]
# Under heavy load Wine's server can end just as a program starts, which then
# dies before main with "wine client error". Such a program ran no test, so
# it is started again, up to three times in all. A program that started is
# never run again: its result, pass or fail, is the test's.
set -uo pipefail
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  # Output to a file, never a pipe: Wine's helper processes outlive the
  # program and would hold a pipe open.
  "$wine" "$@" >"$out" 2>&1 </dev/null
  status=$?
  if [ "$status" -eq 0 ] || grep -q '^\[==========\] Running' "$out" ||
     ! grep -q 'wine client error' "$out"; then
    cat "$out"
    exit "$status"
  fi
  echo "wine_start: $(basename "$1") did not start (attempt $attempt):" >&2
  cat "$out" >&2
done
exit "$status"
