#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format
  libsdl2-dev libpng-dev libncurses-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  console-data
  netpbm libtiff-tools xvfb xauth python3 xdotool x11-utils x11-xkb-utils libx11-dev
  imagemagick libgif-dev libtiff-dev
  tmux
  libfreetype-dev fonts-dejavu-core fonts-comic-neue fonts-dancingscript xfonts-base
  ghostscript poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
