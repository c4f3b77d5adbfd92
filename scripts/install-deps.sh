#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Idempotent: only missing packages are installed, and the package index is
# refreshed only when something is missing. --clang adds clang (see below).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libqscintilla2-qt6-dev
  libsdl2-dev libgl-dev libgtest-dev libxcb1-dev
  binutils-z80 pasmo libz80ex-dev zlib1g-dev sdcc ffmpeg x11-xkb-utils
  fonts-liberation xvfb xauth x11-utils qt6-translations-l10n openbox xdotool clang-format
  libxkbcommon-dev
)
# With --clang also the second compiler, which scripts/test-clang.sh builds with.
if [ "${1:-}" = "--clang" ]; then
  packages+=(clang)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
