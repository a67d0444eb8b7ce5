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
#      the Windows build's serial port send a picture through it.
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
