#!/usr/bin/env bash
# Checks an installed Pixloom against expected-files.txt, then runs it.
#   check_tree.sh build BUILD-DIR ui|cli VERSION [web]   `cmake --install` of a build,
#                                                  staged; web: one given the page
#   check_tree.sh deb PACKAGE.deb                  a Debian package (with the page),
#                                                  unpacked with dpkg -x
# The files below the prefix (/usr) must be exactly the listed ones, with
# their modes, and nothing may lie outside it. Then the installed programs
# run from there: pixloom-cli --version, a bitmap to a picture file and back,
# and (with the window) the window's own conversion of a bitmap, offscreen,
# and its close, which switches the user's file-manager actions.
# A package must also name its dependencies (dpkg-shlibdeps) and its version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../../examples/pixloom-sample.bmp
fail() { echo "check_tree: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
prefix=usr

case "${1:-}" in
  build)
    [ $# -eq 4 ] || [ $# -eq 5 ] || fail "usage: $0 build BUILD-DIR ui|cli VERSION [web]"
    scope=$3 version=$4 web=0
    [ "${5:-}" != web ] || web=1
    DESTDIR=$root cmake --install "$2" --prefix /$prefix >"$scratch/install.log" ||
      { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
    ;;
  deb)
    [ $# -eq 2 ] || fail "usage: $0 deb PACKAGE.deb"
    deb=$2
    dpkg -x "$deb" "$root"
    field() { dpkg-deb -f "$deb" "$1"; }
    version=$(field Version)
    scope=cli web=1
    if [ -e "$root/$prefix/bin/pixloom" ]; then scope=ui; fi
    [ "$(field Package)" = pixloom ] || fail "package name: $(field Package)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
      fail "architecture: $(field Architecture)"
    [ "$(field Section)" = graphics ] || fail "section: $(field Section)"
    depends=$(field Depends)
    # SDL2 is opened by pixloom-cli import, not linked: named by hand.
    wanted=(libc6 libstdc++6 libsdl2-2.0-0)
    if [ "$scope" = ui ]; then wanted+=(libqt6widgets6 libqt6gui6 libqt6core6); fi
    for library in "${wanted[@]}"; do
      [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
    done
    ;;
  *) fail "usage: $0 build BUILD-DIR ui|cli VERSION [web] | deb PACKAGE.deb" ;;
esac

# The files: "TYPE MODE PATH", the expected ones of this scope below the prefix.
awk -v scope="$scope" -v web="$web" -v prefix="$prefix" '
  /^#/ || NF == 0 { next }
  $1 == "cli" || ($1 == "ui" && scope == "ui") || ($1 == "web" && web == 1) { mode = $2; sub(/^[^ ]+ +[^ ]+ +/, ""); print "f " mode " " prefix "/" $0 }
' "$here/expected-files.txt" | LC_ALL=C sort >"$scratch/expected"
(cd "$root" && find . -mindepth 1 ! -type d -printf '%y %#m %P\n') | LC_ALL=C sort >"$scratch/installed"
if ! diff -u "$scratch/expected" "$scratch/installed" >"$scratch/diff"; then
  cat "$scratch/diff" >&2
  fail "the installed files differ from expected-files.txt (- expected, + installed)"
fi
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name "$prefix")
[ -z "$outside" ] || fail "installed outside /$prefix: $outside"
echo "check_tree: $(wc -l <"$scratch/installed") files as expected ($scope)"

bin=$root/$prefix/bin
work=$scratch/work
mkdir "$work"
[ "$("$bin/pixloom-cli" --version)" = "pixloom-cli $version" ] ||
  fail "pixloom-cli --version: $("$bin/pixloom-cli" --version)"
cp "$sample" "$work/sample.bmp"
"$bin/pixloom-cli" to-cat -m 3 "$work/sample.bmp" </dev/null
grep -q $'^Data Name:Picture3\r$' "$work/sample.Cat" || fail "to-cat wrote no picture for memory 3"
"$bin/pixloom-cli" to-bmp -o "$work/back.bmp" "$work/sample.Cat" </dev/null
# 24 bits a pixel: 54 bytes of headers and 128 x 64 x 3 of pixels.
if [ "$(head -c 2 "$work/back.bmp")" != BM ] || [ "$(stat -c %s "$work/back.bmp")" != 24630 ]; then
  fail "to-bmp wrote no 128 x 64 bitmap"
fi
echo "check_tree: pixloom-cli $version converts"

if [ "$web" = 1 ]; then
  page=$root/$prefix/share/pixloom/web/pixloom.html
  grep -q 'PixloomCore' "$page" && grep -q '<main>' "$page" ||
    fail "$page is not the page with its module inside"
  echo "check_tree: the page is there"
fi

# The copyright file, in Debian's machine-readable format: its format line,
# no value the build failed to fill in, and a licence text for every short
# name that a Files paragraph gives.
copyright=$root/$prefix/share/doc/pixloom/copyright
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "$copyright does not begin with the format's line"
! grep -q '@[A-Z_]*@' "$copyright" || fail "$copyright holds a value left unfilled"
awk '
  /^Files:/ { files = 1 }
  /^$/ { files = 0 }
  /^License:/ {
    name = substr($0, 10)
    if (files) { n = split(name, names, / or | and /); for (i = 1; i <= n; i++) used[names[i]] = 1 }
    else texts[name] = 1
  }
  END { for (name in used) if (!(name in texts)) { print name; bad = 1 } exit bad }
' "$copyright" >"$scratch/licences" ||
  fail "$copyright has no text for the licences: $(tr '\n' ' ' <"$scratch/licences")"
echo "check_tree: the copyright file names its licences"

for page in "$root/$prefix"/share/man/man1/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

if [ "$scope" = ui ]; then
  missing=$(ldd "$bin/pixloom" | grep 'not found' || true)
  [ -z "$missing" ] || fail "pixloom lacks libraries: $missing"
  cp "$sample" "$work/window.bmp"
  mkdir -m 700 "$work/runtime"
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config \
    PIXLOOM_DIALOG_LOG=$work/dialogs.log "$bin/pixloom" "$work/window.bmp" 5
  [ ! -s "$work/dialogs.log" ] || fail "the window said: $(cat "$work/dialogs.log")"
  grep -q $'^Data Name:Picture5\r$' "$work/window.Cat" ||
    fail "pixloom FILE 5 wrote no picture for memory 5"
  echo "check_tree: the window converts"

  # Closed after use, the installed window switches this user's file-manager
  # actions as its options say (the defaults: no "Open with Pixloom"): in
  # Dolphin's kservicemenurc, and in the Files scripts folder the user made.
  mkdir -p "$work/data/nautilus/scripts/Pixloom"
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config \
    XDG_DATA_HOME=$work/data PIXLOOM_DIALOG_LOG=$work/dialogs.log PIXLOOM_CLOSE_AT_START=1 \
    "$bin/pixloom"
  [ ! -s "$work/dialogs.log" ] || fail "the window said at close: $(cat "$work/dialogs.log")"
  [ "$(cat "$work/config/kservicemenurc")" = $'[Show]\npixloom-open=false' ] ||
    fail "kservicemenurc after a close: $(cat "$work/config/kservicemenurc")"
  scripts=$root/$prefix/share/pixloom/nautilus-scripts/Pixloom
  expected=$(cd "$scripts" && ls | grep -vx 'Open with Pixloom')
  [ "$(cd "$work/data/nautilus/scripts/Pixloom" && ls)" = "$expected" ] ||
    fail "the user's scripts after a close: $(ls "$work/data/nautilus/scripts/Pixloom")"
  for script in "$work/data/nautilus/scripts/Pixloom"/*; do
    cmp -s "$script" "$scripts/${script##*/}" && [ -x "$script" ] || fail "$script is no copy"
  done
  echo "check_tree: the window switches the file-manager actions"
fi
