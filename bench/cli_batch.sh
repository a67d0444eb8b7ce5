#!/usr/bin/env bash
# Batch benchmark of pixloom-cli against cp.
#
# Makes 1,000 bitmaps (copies of examples/pixloom-sample.bmp with a few pixel
# bytes varied) in a temporary folder, then times, each as one process over
# all 1,000 files:
#   cp                      the bitmaps into another folder (the yardstick)
#   pixloom-cli to-cat -y   the bitmaps to picture files
#   pixloom-cli to-bmp -y   1,000 picture files to bitmaps
# twice over: writing new files into a folder without them, and replacing the
# files a run before wrote (ext4, for one, makes replacing a file cost more
# than creating it, for cp and pixloom-cli alike). All six take turns,
# PIXLOOM_BENCH_REPS times (default 7), so that a busy machine slows them
# alike; the medians are reported with their ratios to cp in the same case,
# and the peak resident memory of one more run of each command.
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
# Remove what each wrote, so that its next run writes new files.
clear_copies() { rm -rf "$work/copies"; mkdir "$work/copies"; }
clear_pictures() { find "$work/bitmaps" -name '*.Cat' -delete; }
clear_bitmaps() { find "$work/pictures" -name '*.bmp' -delete; }

# Check that both commands convert every file.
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

for f in cp-new cat-new bmp-new cp-replace cat-replace bmp-replace; do : >"$work/$f.ns"; done
for _ in $(seq "$reps"); do
  clear_copies
  time_ns copy_bitmaps >>"$work/cp-new.ns"
  time_ns copy_bitmaps >>"$work/cp-replace.ns"
  clear_pictures
  time_ns to_cat >>"$work/cat-new.ns"
  time_ns to_cat >>"$work/cat-replace.ns"
  clear_bitmaps
  time_ns to_bmp >>"$work/bmp-new.ns"
  time_ns to_bmp >>"$work/bmp-replace.ns"
done
for f in cp-new cat-new bmp-new cp-replace cat-replace bmp-replace; do
  declare "s_${f/-/_}=$(median_seconds <"$work/$f.ns")"
done
cat_kb=$(peak_kb "$cli" to-cat -y -- "$work"/bitmaps/*.bmp)
bmp_kb=$(peak_kb "$cli" to-bmp -y -- "$work"/pictures/*.Cat)

# ------------------------------------------------------------------ report
verdict() {  # value limit
  awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "MISSED" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# One row: name, new-files seconds, replacing seconds, cp's two, and a note.
row() {
  local r_new r_rep
  r_new=$(ratio "$2" "$4")
  r_rep=$(ratio "$3" "$5")
  printf '  %-20s %7s s %6sx %-7s %7s s %6sx %-7s %s\n' "$1" "$2" "$r_new" \
    "$(verdict "$r_new" 3)" "$3" "$r_rep" "$(verdict "$r_rep" 3)" "$6"
}

echo "pixloom-cli batch, $count files, median of $reps runs ($cli)"
printf '  %-20s %-26s %-26s %s\n' "" "new files (x cp)" "replacing files (x cp)" "peak memory"
printf '  %-20s %7s s %16s %7s s\n' "cp of the bitmaps" "$s_cp_new" "" "$s_cp_replace"
row "to-cat -y" "$s_cat_new" "$s_cat_replace" "$s_cp_new" "$s_cp_replace" \
  "$(mb "$cat_kb") MB ($(verdict "$(mb "$cat_kb")" 10))"
row "to-bmp -y" "$s_bmp_new" "$s_bmp_replace" "$s_cp_new" "$s_cp_replace" "$(mb "$bmp_kb") MB"
echo "  targets: at most 3x cp; to-cat at most 10 MB"
