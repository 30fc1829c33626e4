#!/bin/bash
# The worker-route benchmark: makes the pictures (a 24-megapixel JPEG at
# quality 90, baseline and progressive, a 12-megapixel PNG, a 4K TGA), runs
# BenchWorkerRoute.exe under Wine, times vipsthumbnail and ImageMagick's
# convert natively on the same files, and prints medians, ratios and the PSNR
# of our resized picture against ImageMagick's Lanczos result of the same
# size.
#   bench/run-worker-route.sh [windows-build-dir] [runs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/win}
RUNS=${2:-5}
source "$ROOT/bench/lib.sh"
make_photo_jpegs
# bench/run-jpeg.sh shares the folder and makes only the JPEGs.
if [ ! -f "$IMAGES/photo12mp.png" ]; then
  convert "$IMAGES/photo24mp.jpg" -resize '4000x3000!' "$IMAGES/photo12mp.png"
fi
if [ ! -f "$IMAGES/photo4k.tga" ]; then
  # The TGA is written here, top-left origin declared: this ImageMagick writes
  # top-down rows under a bottom-left descriptor.
  convert "$IMAGES/photo24mp.jpg" -resize '3840x2160!' bgr:- | python3 -c '
import struct, sys
sys.stdout.buffer.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 3840, 2160, 24, 0x20))
sys.stdout.buffer.write(sys.stdin.buffer.read())' >"$IMAGES/photo4k.tga"
fi
FILES=(photo24mp.jpg photo24mp-progressive.jpg photo12mp.png photo4k.tga)
cmake --build "$BUILD" --target BenchWorkerRoute -j2 >/dev/null
winArgs=()
for f in "${FILES[@]}"; do winArgs+=("Z:$IMAGES/$f"); done
"$ROOT/scripts/with-wine.sh" wine "$BUILD/src/render/BenchWorkerRoute.exe" --runs "$RUNS" "${winArgs[@]}" \
  | tr -d '\r' | tee "$IMAGES/worker.txt" | grep -v '^RESULT'


echo
printf '%-26s %9s %9s %9s %9s %9s %7s\n' "image" "ours" "vips" "convert" "ours/vips" "ours/IM" "PSNR"
for f in "${FILES[@]}"; do
  read -r _ _ _ _ _ total _ fit < <(grep "^RESULT $f " "$IMAGES/worker.txt")
  vips=$(median_ms vipsthumbnail "$IMAGES/$f" -s 1920x1080 -o "$IMAGES/out-vips.bmp")
  im=$(median_ms convert "$IMAGES/$f" -resize 1920x1080 "$IMAGES/out-im.bmp")
  convert "$IMAGES/$f" -filter Lanczos -resize "$fit!" -type TrueColor "$IMAGES/ref-lanczos.bmp"
  psnr=$(compare -metric PSNR "$IMAGES/$f.backlume.bmp" "$IMAGES/ref-lanczos.bmp" null: 2>&1 || true)
  awk -v f="$f" -v o="$total" -v v="$vips" -v i="$im" -v p="$psnr" \
    'BEGIN {printf "%-26s %9.1f %9.1f %9.1f %9.2f %9.2f %7s\n", f, o, v, i, o / v, o / i, p}'
done
