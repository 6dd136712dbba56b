#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a bounded time
# (FUZZ_SECONDS, default 20), seeded with the sample corpus of its format when it is there
# (TSYE_CORPUS_DIR, default ../shared/corpus). An input that crashes a target is kept in
# fuzz/regressions/NAME/, which the tests replay in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTSYE_FUZZ=ON -DTSYE_BENCH=OFF \
  -DTSYE_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"
corpus=${TSYE_CORPUS_DIR:-../shared/corpus}

# Seeds written by other programs for the forms the sample corpus lacks: 8-bit palette files of
# few colours, and the TIFF forms (tiles, Deflate, CCITT Group 3 and 4).
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
make_seeds() {
  local g=$generated
  mkdir -p "$g/pcx" "$g/bmp" "$g/png" "$g/tif" "$g/lbm" "$g/gif"
  python3 - "$g/few.ppm" <<'PY'
import sys
w, h = 67, 41
colours = [(i * 53 % 256, i * 97 % 256, i * 29 % 256) for i in range(6)]
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            f.write(bytes(colours[(x // 5 + y // 3 + x * y % 7) % 6]))
PY
  command -v ppmtopcx >/dev/null && ppmtopcx -8bit "$g/few.ppm" >"$g/pcx/few8.pcx" 2>/dev/null
  command -v ppmtobmp >/dev/null && ppmtobmp -bpp=8 "$g/few.ppm" >"$g/bmp/few8.bmp" 2>/dev/null
  command -v ppmtoilbm >/dev/null &&
    ppmtoilbm -fixplanes 5 "$g/few.ppm" >"$g/lbm/five.lbm" 2>/dev/null
  if command -v identify >/dev/null; then
    convert "$g/few.ppm" -type Palette -compress RLE BMP3:"$g/bmp/rle8.bmp"
    convert "$g/few.ppm" -define png:bit-depth=8 PNG8:"$g/png/few8.png"
    convert "$g/few.ppm" GIF:"$g/gif/few.gif"
  fi
  if command -v pnmtotiff >/dev/null && command -v tiffcp >/dev/null; then
    pnmtotiff "$g/few.ppm" >"$g/tif/plain8.tif" 2>/dev/null
    ppmtopgm "$g/few.ppm" | pgmtopbm -threshold | pnmtotiff 2>/dev/null >"$g/bilevel.tif"
    tiffcp -c zip "$g/tif/plain8.tif" "$g/tif/deflate.tif"
    tiffcp -t -w 16 -l 16 "$g/tif/plain8.tif" "$g/tif/tiles.tif"
    tiffcp -c g3 "$g/bilevel.tif" "$g/tif/g3.tif"
    tiffcp -c g3:2d:fill "$g/bilevel.tif" "$g/tif/g3-2d.tif"
    tiffcp -c g4 "$g/bilevel.tif" "$g/tif/g4.tif"
    tiffcp -t -c g4 "$g/bilevel.tif" "$g/tif/g4-tiles.tif"
  fi
}
make_seeds
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus/$name" ] && seeds=("$corpus/$name")
  [ -d "$generated/$name" ] && seeds+=("$generated/$name")
  # The fonts the build converted, when a build has made them.
  [ "$name" = fonts ] && [ -d build/generated/fonts ] && seeds=(build/generated/fonts)
  echo "Fuzzing $name for $seconds s"
  mkdir -p "fuzz/regressions/$name"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="fuzz/regressions/$name/" \
    "$work" "${seeds[@]}" >"$work.log" 2>&1 || {
    tail -40 "$work.log"
    echo "The crashing input is kept in fuzz/regressions/$name/: commit it with the fix."
    exit 1
  }
  rm -rf "$work" "$work.log"
done
