#!/usr/bin/env bash
# Checks an installed Pixloom against expected-files.txt, then runs it.
#   check_tree.sh build BUILD-DIR ui|cli VERSION [web]   `cmake --install` of a build,
#                                                  staged; web: one given the page
#   check_tree.sh deb PACKAGE.deb                  a Debian package (with the page),
#                                                  unpacked with dpkg -x
# The files below the prefix (/usr) must be exactly the listed ones, with
# their modes, and nothing may lie outside it. Then the installed programs
# run from there: pixloom-cli --version, a bitmap to a picture file and back,
# and (with the window) the window's own conversion of a bitmap, offscreen.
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
fi
