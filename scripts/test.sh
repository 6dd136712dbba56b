#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, builds into build-asan with
# AddressSanitizer and UndefinedBehaviorSanitizer; with --release, a Release build into
# build-release. Further arguments are CMake settings (-DNAME=VALUE), e.g. -DTSYE_REQUIRE_CORPUS=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build; flags=()
case "${1:-}" in
  --sanitize) dir=build-asan; flags=(-DTSYE_SANITIZE=ON -DTSYE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug); shift ;;
  --release) dir=build-release; flags=(-DCMAKE_BUILD_TYPE=Release); shift ;;
esac
cmake -S . -B "$dir" "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
