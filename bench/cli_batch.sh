#!/usr/bin/env bash
# Batch benchmark of pixloom-cli against cp.
#
# Makes 1,000 bitmaps (copies of examples/pixloom-sample.bmp with a few pixel
# bytes varied) in a temporary folder, then times, each as one process over
# all 1,000 files:
#   cp                      the bitmaps into another folder (the yardstick)
#   pixloom-cli to-cat -y   the bitmaps to picture files
#   pixloom-cli to-bmp -y   1,000 picture files to bitmaps
# Each is run once to warm up (so every later run replaces its outputs), then
# the three take turns PIXLOOM_BENCH_REPS times (default 7); the medians are
# reported, with their ratios to cp and the peak resident memory of one more
# run of each.
#
# Targets: to-cat at most 3x cp and at most 10 MB peak; to-bmp at most 3x cp.
#
#   bash bench/cli_batch.sh [PATH/TO/pixloom-cli]
# The default binary is build-c-rel/cli/pixloom-cli; measure a Release build:
#   cmake -S . -B build-c-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_BUILD_UI=OFF
#   cmake --build build-c-rel --target pixloom-cli
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${PIXLOOM_CLI:-$root/build-c-rel/cli/pixloom-cli}}
count=${PIXLOOM_BENCH_COUNT:-1000}
reps=${PIXLOOM_BENCH_REPS:-7}
sample=$root/examples/pixloom-sample.bmp

if [ ! -x "$cli" ]; then
  echo "cli_batch: no pixloom-cli at $cli; build it first (see the top of this script)" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/pixloom-cli-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bitmaps" "$work/copies" "$work/pictures"

# ------------------------------------------------------------------ inputs
# Each copy gets four pixel bytes changed, made of the mapped indices only
# (15 white, 9 red, 12 blue, 2 green), so every file converts without a question.
python3 "$root/bench/cli_make_inputs.py" "$sample" "$work/bitmaps" "$count"

# ------------------------------------------------------------------ timing
now_ns() { date +%s%N; }

# Median of the numbers on stdin (nanoseconds), in seconds.
median_seconds() {
  sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                       printf "%.4f\n", m / 1e9 }'
}

# Nanoseconds that one run of "$@" takes.
time_ns() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null
  end=$(now_ns)
  echo "$((end - start))"
}

# Peak resident memory of one run of "$@", in kB.
peak_kb() {
  if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt"
  else
    python3 "$root/bench/cli_peak_rss.py" "$@"
  fi
}

copy_bitmaps() { cp -- "$work"/bitmaps/*.bmp "$work/copies/"; }
to_cat() { "$cli" to-cat -y -- "$work"/bitmaps/*.bmp; }
to_bmp() { "$cli" to-bmp -y -- "$work"/pictures/*.Cat; }

# Warm up: every timed run then replaces the outputs of the one before.
copy_bitmaps
to_cat >/dev/null
made=$(find "$work/bitmaps" -name '*.Cat' | wc -l)
if [ "$made" -ne "$count" ]; then
  echo "cli_batch: to-cat wrote $made picture files of $count" >&2
  exit 1
fi
# The picture files in a folder of their own, so that to-bmp does not write
# its bitmaps over the inputs of to-cat.
cp -- "$work"/bitmaps/*.Cat "$work/pictures/"
to_bmp >/dev/null
made=$(find "$work/pictures" -name '*.bmp' | wc -l)
if [ "$made" -ne "$count" ]; then
  echo "cli_batch: to-bmp wrote $made bitmaps of $count" >&2
  exit 1
fi

# The three take turns, so that a busy machine slows them alike.
: >"$work/cp.ns"; : >"$work/cat.ns"; : >"$work/bmp.ns"
for _ in $(seq "$reps"); do
  time_ns copy_bitmaps >>"$work/cp.ns"
  time_ns to_cat >>"$work/cat.ns"
  time_ns to_bmp >>"$work/bmp.ns"
done
cp_s=$(median_seconds <"$work/cp.ns")
cat_s=$(median_seconds <"$work/cat.ns")
bmp_s=$(median_seconds <"$work/bmp.ns")
cat_kb=$(peak_kb "$cli" to-cat -y -- "$work"/bitmaps/*.bmp)
bmp_kb=$(peak_kb "$cli" to-bmp -y -- "$work"/pictures/*.Cat)

# ------------------------------------------------------------------ report
verdict() {  # value limit
  awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

cat_ratio=$(ratio "$cat_s" "$cp_s")
bmp_ratio=$(ratio "$bmp_s" "$cp_s")

echo "pixloom-cli batch, $count files, median of $reps runs ($cli)"
printf '  %-28s %8s s\n' "cp of the bitmaps" "$cp_s"
printf '  %-28s %8s s  %5sx cp (target <= 3: %s)  peak %s MB (target <= 10: %s)\n' \
  "to-cat -y" "$cat_s" "$cat_ratio" "$(verdict "$cat_ratio" 3)" "$(mb "$cat_kb")" \
  "$(verdict "$(mb "$cat_kb")" 10)"
printf '  %-28s %8s s  %5sx cp (target <= 3: %s)  peak %s MB\n' \
  "to-bmp -y" "$bmp_s" "$bmp_ratio" "$(verdict "$bmp_ratio" 3)" "$(mb "$bmp_kb")"
