#!/usr/bin/env bash
# Start-up of the window against a minimal Qt Widgets program: the time from
# starting the program to its first painted window, and the peak memory.
#
#   bench/startup/startup.sh [RUNS]         (default 20 runs of each)
#
# Both run under Xvfb (PIXLOOM_BENCH_PLATFORM=offscreen: Qt's offscreen
# platform instead), alternately, after one warm-up run each. Each prints a
# time stamp once its first frame is painted (PIXLOOM_EXIT_AFTER_FIRST_PAINT)
# and ends; the script takes its own time stamp just before starting it.
# Peak memory is the maximum resident set size from /usr/bin/time. The window
# reads its options from a store file of the benchmark's own, holding the
# nine values, as after any earlier close.
#
# PIXLOOM_BENCH_STORE_KEYS=N starts the window twice more in each round: once
# without any store file ("no-store"), once with a store file holding N keys
# of HKEY_CLASSES_ROOT before the nine values ("store-N"), as an imported
# regedit export leaves it (bench/startup/make_store.py); goal: store-N at
# most 1.5 times no-store.
# PIXLOOM_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
runs=${1:-20}
build=${PIXLOOM_BUILD_DIR:-build}

if [ -z "${PIXLOOM_BENCH_INNER:-}" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja >/dev/null
  fi
  cmake --build "$build" --target pixloom pixloom_startup_minimal >/dev/null
  if [ "${PIXLOOM_BENCH_PLATFORM:-xcb}" = offscreen ]; then
    PIXLOOM_BENCH_INNER=1 QT_QPA_PLATFORM=offscreen exec "$0" "$@"
  fi
  PIXLOOM_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

[ -x /usr/bin/time ] || { echo "startup: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

programs=("$build/bench/startup/pixloom_startup_minimal" "$build/ui/pixloom")
names=(minimal pixloom)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
configs=("$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME")
mkdir -p "$XDG_CONFIG_HOME/pixloom"
store_keys=${PIXLOOM_BENCH_STORE_KEYS:-}
if [ -n "$store_keys" ]; then
  # The window's first-paint exit stores nothing, so no-store stays without.
  programs+=("$build/ui/pixloom" "$build/ui/pixloom")
  names+=(no-store "store-$store_keys")
  configs+=("$scratch/configs/no-store" "$scratch/configs/store")
  mkdir -p "$scratch/configs/no-store" "$scratch/configs/store/pixloom"
  python3 bench/startup/make_store.py "$store_keys" >"$scratch/configs/store/pixloom/registry.reg"
fi
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom]' \
  '"Convert to 1-6"=dword:00000001' '"Convert to X"=dword:00000000' \
  '"CreatorInfo"="Creator: unknown."' '"Windows Colours"=dword:00000001' \
  '"Black to Blue"=dword:00000000' '"LastDir"=""' '"Unloom Display Progress"=dword:00000001' \
  '"Convert to Bmp"=dword:00000001' '"Delete Temporary Backup File"=dword:00000001' '' \
  >"$XDG_CONFIG_HOME/pixloom/registry.reg"

# One start: prints "MICROSECONDS KILOBYTES".
measure() {
  local program=$1 start painted
  export XDG_CONFIG_HOME=$2
  start=${EPOCHREALTIME/./}
  painted=$(PIXLOOM_EXIT_AFTER_FIRST_PAINT=1 /usr/bin/time -f '%M' -o "$scratch/rss" "$program" 2>/dev/null |
            awk '/^first-paint-us / { print $2 }')
  [ -n "$painted" ] || { echo "startup: $program painted nothing" >&2; exit 1; }
  echo "$((painted - start)) $(tail -1 "$scratch/rss")"
}

for k in "${!programs[@]}"; do measure "${programs[$k]}" "${configs[$k]}" >/dev/null; done  # warm-up
for ((i = 0; i < runs; i++)); do
  for k in "${!programs[@]}"; do
    measure "${programs[$k]}" "${configs[$k]}" >>"$scratch/${names[$k]}"
  done
done
[ ! -e "$scratch/configs/no-store/pixloom/registry.reg" ] || { echo "startup: no-store made a store file" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "platform: ${QT_QPA_PLATFORM:-xcb (Xvfb)}, $runs runs each"
printf '%-13s %12s %12s %12s %14s\n' program "median ms" "min ms" "max ms" "peak RSS MiB"
for name in "${names[@]}"; do
  med=$(cut -d' ' -f1 "$scratch/$name" | median)
  min=$(cut -d' ' -f1 "$scratch/$name" | sort -n | head -1)
  max=$(cut -d' ' -f1 "$scratch/$name" | sort -n | tail -1)
  rss=$(cut -d' ' -f2 "$scratch/$name" | sort -n | tail -1)
  echo "$med" >"$scratch/$name.median"
  awk -v n="$name" -v med="$med" -v min="$min" -v max="$max" -v rss="$rss" \
    'BEGIN { printf "%-13s %12.1f %12.1f %12.1f %14.1f\n", n, med / 1000, min / 1000, max / 1000, rss / 1024 }'
done
awk -v a="$(cat "$scratch/pixloom.median")" -v b="$(cat "$scratch/minimal.median")" \
  'BEGIN { r = a / b; printf "ratio pixloom / minimal: %.2f (target: at most 1.20)\n", r }'
if [ -n "$store_keys" ]; then
  awk -v a="$(cat "$scratch/store-$store_keys.median")" -v b="$(cat "$scratch/no-store.median")" \
    -v n="$store_keys" 'BEGIN { printf "ratio store-%s / no-store: %.2f (target: at most 1.50)\n", n, a / b }'
fi
