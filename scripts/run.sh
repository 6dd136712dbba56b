#!/usr/bin/env bash
# Builds the installed program folder build/dist and starts the paint program in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/dist/tsye ]; then
  exec build/dist/tsye "$@"
fi
