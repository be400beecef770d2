#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
# Safe to run again and again: a machine that has everything does no work.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache mold
  # game: window, input, audio, GL loader, pictures, fonts, music, movies
  libsdl2-dev libepoxy-dev libstb-dev libbrotli-dev brotli libmpg123-dev fonts-inter
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  # Dizoda: disassembler, archives, manifests, JSON, formatting, window
  libcapstone-dev zlib1g-dev libexpat1-dev libicu-dev nlohmann-json3-dev libfmt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests: unit tests, a display without a screen, software GL and its test pointer
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri mesa-utils libxtst-dev
  # the benchmarks' instruction counts (scripts/bench_instructions.py)
  valgrind
  # the X core fonts that the game's error box is drawn with under the virtual display
  xfonts-base
  # fuzzing (libFuzzer needs clang), and real tools that make real fixture files
  clang-16 libclang-rt-16-dev
  gcc-aarch64-linux-gnu aapt android-framework-res gcc-mingw-w64-x86-64 icoutils
  ffmpeg sox lame zip unzip fonts-dejavu-core
  # a check of the Desktop launcher the port writes
  desktop-file-utils
  # the page's fonts, embedded with it at build time
  fonts-jetbrains-mono
  # the page's tests
  chromium nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  # A package counts as present only when dpkg has it fully installed.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's tests drive Chromium with playwright-core, as locked in
# ui/package-lock.json. Debian's nodejs comes without npm; a newer Node.js may
# bring its own.
if ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: installing npm"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
UI_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/ui"
if [ ! -d "$UI_DIR/node_modules" ] || [ "$UI_DIR/package-lock.json" -nt "$UI_DIR/node_modules" ]; then
  echo "install-deps: npm ci in ui/"
  (cd "$UI_DIR" && npm ci --no-audit --no-fund --loglevel=error)
  touch "$UI_DIR/node_modules"
fi
