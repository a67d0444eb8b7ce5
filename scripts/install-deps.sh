#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Pixloom need.
# Idempotent: packages already installed are skipped, and apt is not touched when
# nothing is missing. With --windows it adds the Windows cross-compiler and wine64,
# for scripts/windows.sh; with --bench, the tools and pictures that
# bench/import_quality/compare.py and bench/cli_import.sh measure import
# against and on (not for CI). The options combine.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the window
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the picture libraries of pixloom-cli import
  libpng-dev libjpeg-dev libgif-dev libwebp-dev libstb-dev
  # and SDL2, whose BMP reader takes the run-length coded ones stb_image cannot
  libsdl2-dev
  # fonts with the metrics of the window's faces
  fonts-liberation2 fonts-dejavu-core
  # an independent bitmap reader for the tests
  python3 python3-pil
  # hardening: libFuzzer and the sanitizers
  clang libclang-rt-dev
  # screenshots and the start-up benchmark
  xvfb xauth imagemagick x11-apps time xdotool
  # the install and the .deb: the manual pages, their checks, the desktop
  # files' checks, dpkg-shlibdeps
  help2man man-db groff-base desktop-file-utils shared-mime-info dpkg-dev
  # the page, pixloom.html: the core in WebAssembly, and its tests in a browser,
  # its link through a WebSocket to the calculator stand-in
  emscripten chromium chromium-driver python3-selenium python3-websockets
)
for option in "$@"; do
  case "$option" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64) ;;
    --bench)
      packages+=(
        # the other tools: ImageMagick (above), GraphicsMagick, ffmpeg, netpbm,
        # libimagequant, Pillow (above)
        graphicsmagick ffmpeg netpbm libimagequant-dev
        # the measures: and an independent eye, OpenCV's face and cat-face
        # detectors and tesseract's reading of lettering
        python3-numpy python3-scipy python3-skimage
        python3-opencv opencv-data tesseract-ocr tesseract-ocr-eng
        # pictures (others are taken where installed, and left out where not)
        python-matplotlib-data libtk8.6 libxslt1-dev
      )
      ;;
    *)
      echo "install-deps: unknown option $option (--windows, --bench)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
