#!/usr/bin/env bash
# Cross-builds core, desktop and pixloom-cli for 64-bit Windows with Debian's
# mingw-w64 (build-win/) and, under wine64 in a Wine prefix of the build's own:
#   1. runs the Windows build's tests (the registry store over Wine's own
#      registry, the options and file-manager verbs in it, the file layer);
#   2. writes a key with every kind of value into a store file with the Linux
#      build, has Wine's regedit import that file (as UTF-16LE with its byte
#      order mark), and compares the key as the Windows build reads it back
#      from the registry with the key as the Linux build reads it;
#   3. runs pixloom-cli.exe on the sample bitmaps, picture files and backup,
#      and compares every file it writes with what the Linux build writes for
#      the same input: byte for byte, but for the picture files' line of the
#      time and date of conversion, which follows each system's regional
#      formats;
#   4. maps Wine's COM5 to the calculator stand-in's pseudo-terminal, and has
#      the Windows build's serial port send a picture through it;
#   5. has the Windows build's pixloom-cli.exe list the ports (COM5 among
#      them), send and receive through COM5
#      against one stand-in that plays a calculator for each run in turn
#      (a picture file, a bitmap to memory 3, a picture the calculator
#      already has; pictures, a backup and a screen capture), the Linux
#      build the same against a stand-in of its own, and compares what each
#      stand-in received and every file each build wrote, as in 3.
# Installs what is missing first (scripts/install-deps.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows

build=${PIXLOOM_BUILD_DIR:-build}
win=${PIXLOOM_WINDOWS_BUILD_DIR:-build-win}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pixloom-cli pixloom_registry_dump \
  pixloom_calculator_stand_in >/dev/null
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DPIXLOOM_WERROR=ON -DPIXLOOM_BUILD_UI=OFF -DPIXLOOM_BUILD_TESTS=ON -DPIXLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build "$win"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/$win/wineprefix" WINEDEBUG=-all
# The prefix is made once, before anything is timed; Wine's helper processes
# outlive the program and hold its output open, so output goes to files,
# never to a pipe.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 "$wine" wineboot --init >"$win/wineboot.log" 2>&1 </dev/null || {
    cat "$win/wineboot.log" >&2; exit 1; }
fi
ctest --test-dir "$win" --output-on-failure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"

# The store file's format against regedit's.
key='HKEY_LOCAL_MACHINE\Software\PixloomSample'
"$build/tests/os_integration/pixloom_registry_dump" --sample "$work/registry.reg"
"$build/tests/os_integration/pixloom_registry_dump" "$work/registry.reg" "$key" >"$work/linux.keys"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$work/registry.reg"; } >"$work/import.reg"
# From a key that is not there yet, even in a prefix used before.
timeout 300 "$wine" reg delete "$key" /f >"$work/reg.log" 2>&1 </dev/null || true
timeout 300 "$wine" regedit /S "Z:${work//\//\\}\\import.reg" >"$work/regedit.log" 2>&1 </dev/null
timeout 300 "$wine" "$win/tests/os_integration/pixloom_registry_dump.exe" - "$key" \
  >"$work/windows.keys" 2>"$work/dump.log" </dev/null
if ! diff "$work/linux.keys" <(tr -d '\r' <"$work/windows.keys"); then
  echo "windows: regedit read the store file otherwise" >&2
  exit 1
fi
echo "windows: the store file's key reads the same through regedit and the registry"

# The serial port: Wine reads its COM ports' devices from the registry when
# its server starts.
"$build/tests/pixloom_calculator_stand_in" "$work/pty" >"$work/stand_in.out" 2>&1 &
stand_in=$!
for _ in $(seq 300); do [ -f "$work/pty" ] && break; sleep 0.1; done
if [ ! -f "$work/pty" ]; then
  echo "windows: the calculator stand-in did not start" >&2; cat "$work/stand_in.out" >&2; exit 1
fi
ports='HKEY_LOCAL_MACHINE\Software\Wine\Ports'
timeout 300 "$wine" reg add "$ports" /v COM5 /d "$(cat "$work/pty")" /f >"$work/reg.log" 2>&1 </dev/null
timeout 300 "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k || true
probe=0
timeout 300 "$wine" "$win/tests/windows/pixloom_serial_probe.exe" COM5 \
  >"$work/probe.out" 2>"$work/probe.err" </dev/null || probe=$?
rm -f "$work/pty"
if [ "$probe" != 0 ]; then kill "$stand_in" 2>/dev/null || true; fi
stand_in_status=0
wait "$stand_in" || stand_in_status=$?
timeout 300 "$wine" reg delete "$ports" /v COM5 /f >"$work/reg.log" 2>&1 </dev/null || true
if [ "$probe" != 0 ] || [ "$stand_in_status" != 0 ]; then
  echo "windows: the serial port did not send Picture1 through COM5:" >&2
  cat "$work/probe.out" "$work/probe.err" "$work/stand_in.out" >&2
  exit 1
fi
echo "windows: the serial port sent a picture through COM5 to the stand-in"

# The link's commands, each build against a stand-in of its own: the
# stand-in's jobs, in order, and the command run for each.
link_jobs=(receive receive receive-exists send-pictures send-backup send-capture)
link_commands=(
  "send --wait 120 corners.cat"
  "send --wait 120 -m 3 --ignore-invalid pixloom-sample.bmp"
  "send --wait 120 -y corners.cat"
  "receive -y"
  "receive -y"
  "receive -y"
)
# link_start DIR: starts a stand-in for the jobs, its files in DIR; its
# process in $link_stand_in once it has written its pseudo-terminal's name.
link_start() {
  mkdir -p "$1"
  "$build/tests/pixloom_calculator_stand_in" --jobs "$1" "${link_jobs[@]}" \
    >"$1.out" 2>&1 </dev/null &
  link_stand_in=$!
  for _ in $(seq 300); do [ -f "$1/pty" ] && return 0; sleep 0.1; done
  echo "windows: the calculator stand-in did not start" >&2; cat "$1.out" >&2; return 1
}
# link_wait DIR FILE [TEXT]: waits until the stand-in in DIR has written FILE
# (holding TEXT): true; false when it stops first or the wait is over.
link_wait() {
  for _ in $(seq 3000); do
    if [ -f "$1/$2" ] && { [ $# = 2 ] || [ "$(cat "$1/$2" 2>/dev/null)" = "$3" ]; }; then
      return 0
    fi
    { [ -f "$1/failed" ] || ! kill -0 "$link_stand_in" 2>/dev/null; } && return 1
    sleep 0.1
  done
  return 1
}
# link_play NAME DIR PORT PROGRAM...: runs each command with PROGRAM and
# PORT in $work/link-NAME, each once the stand-in in DIR is ready for its
# job, and ends the stand-in after the last.
link_play() {
  local name=$1 dir=$2 port=$3 job=0 command status words
  shift 3
  mkdir -p "$work/link-$name"
  cp examples/pixloom-sample.bmp tests/data/cat/corners.cat "$work/link-$name/"
  for command in "${link_commands[@]}"; do
    job=$((job + 1))
    read -ra words <<<"$command"
    status=0
    if link_wait "$dir" ready "$job"; then
      (cd "$work/link-$name" && timeout 300 "$@" "${words[0]}" --port "$port" "${words[@]:1}" \
        >"$dir.job$job.out" 2>"$dir.job$job.err" </dev/null) || status=$?
    else
      status=ready
    fi
    if [ "$status" != 0 ] || ! link_wait "$dir" "job$job.done"; then
      echo "windows: $name: pixloom-cli $command failed ($status):" >&2
      cat "$dir.job$job.err" "$dir/failed" "$dir.out" >&2 2>/dev/null || true
      kill "$link_stand_in" 2>/dev/null || true
      return 1
    fi
  done
  rm -f "$dir/pty"
  wait "$link_stand_in"
}

link_start "$work/stand-in-windows"
timeout 300 "$wine" reg add "$ports" /v COM5 /d "$(cat "$work/stand-in-windows/pty")" /f \
  >"$work/reg.log" 2>&1 </dev/null
timeout 300 "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k || true
# The ports there are, as pixloom-cli.exe lists them: COM5 among them.
timeout 300 "$wine" "$PWD/$win/cli/pixloom-cli.exe" ports \
  >"$work/ports.out" 2>"$work/ports.err" </dev/null || true
if ! grep -aq '^COM5' "$work/ports.out"; then
  echo "windows: pixloom-cli.exe ports does not list COM5:" >&2
  cat "$work/ports.out" "$work/ports.err" >&2
  kill "$link_stand_in" 2>/dev/null || true
  exit 1
fi
echo "windows: pixloom-cli.exe ports lists COM5"
started=$(date +%s%N)
link_windows=0
link_play windows "$work/stand-in-windows" COM5 "$wine" "$PWD/$win/cli/pixloom-cli.exe" ||
  link_windows=$?
took=$((($(date +%s%N) - started) / 100000000))
timeout 300 "$wine" reg delete "$ports" /v COM5 /f >"$work/reg.log" 2>&1 </dev/null || true
[ "$link_windows" = 0 ] || exit 1
echo "windows: pixloom-cli.exe played ${#link_jobs[@]} transfers through COM5" \
  "in $((took / 10)).$((took % 10)) s"
link_start "$work/stand-in-linux"
link_play linux "$work/stand-in-linux" "$(cat "$work/stand-in-linux/pty")" \
  "$PWD/$build/cli/pixloom-cli"
link_status=0
for job in $(seq ${#link_jobs[@]}); do
  if ! cmp -s "$work/stand-in-linux/job$job.packets" "$work/stand-in-windows/job$job.packets"; then
    echo "windows: the stand-in received otherwise for ${link_commands[$((job - 1))]}" >&2
    link_status=1
  fi
done
link_compared=0
for file in "$work"/link-linux/*; do
  name=$(basename "$file")
  other="$work/link-windows/$name"
  if [ ! -f "$other" ]; then
    echo "windows: receive: $name was not written" >&2; link_status=1; continue
  fi
  if ! cmp -s <(grep -av '^Time and date of conversion:' "$file") \
              <(grep -av '^Time and date of conversion:' "$other"); then
    echo "windows: receive: $name differs" >&2; link_status=1
  fi
  link_compared=$((link_compared + 1))
done
[ "$link_status" = 0 ] || exit 1
echo "windows: the link's ${#link_jobs[@]} transfers are the Linux build's, byte for byte" \
  "($link_compared files compared)"

run_windows() {
  (cd "$work/windows" && timeout 300 "$wine" "$OLDPWD/$win/cli/pixloom-cli.exe" "$@" \
    >"$work/windows.out" 2>"$work/windows.err" </dev/null) || {
    echo "windows: pixloom-cli.exe $* failed:" >&2; cat "$work/windows.err" >&2; return 1; }
}
run_linux() { (cd "$work/linux" && "$OLDPWD/$build/cli/pixloom-cli" "$@" </dev/null); }

for dir in linux windows; do
  cp examples/*.bmp tests/data/cat/*.cat "$work/$dir/"
done
samples=("$work"/linux/*)
for run in run_linux run_windows; do
  for sample in "${samples[@]}"; do
    name=$(basename "$sample")
    case "$name" in
      *.bmp) "$run" to-cat -y -m 3 --ignore-invalid "$name" ;;
      *.cat) "$run" to-bmp -y "$name" ;;
    esac
  done
done

status=0
compared=0
for file in "$work"/linux/*; do
  name=$(basename "$file")
  other="$work/windows/$name"
  if [ ! -f "$other" ]; then echo "windows: $name was not written" >&2; status=1; continue; fi
  if [[ "$name" == *.Cat ]]; then
    if ! diff <(grep -av '^Time and date of conversion:' "$file") \
              <(grep -av '^Time and date of conversion:' "$other") >/dev/null; then
      echo "windows: $name differs" >&2; status=1
    fi
  elif ! cmp -s "$file" "$other"; then
    echo "windows: $name differs" >&2; status=1
  fi
  compared=$((compared + 1))
done
echo "windows: $compared files compared with the Linux build's"
exit $status
