#!/bin/bash
# The JPEG decoder benchmark: the worker-route benchmark's 24-megapixel photo
# (plasma with noise, quality 90) as ImageMagick writes it, the same made
# progressive by cjpeg's standard script, and both through BenchJpeg at every
# scale and on the route decode-scaled-then-resize to a 1920 x 1080 screen
# (with the PSNR of that result and of the full-size route against
# ImageMagick's Lanczos resize), with djpeg's (libjpeg-turbo) median times for
# the same decodes.
#   bench/run-jpeg.sh [native-release-build-dir] [runs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
RUNS=${2:-5}
source "$ROOT/bench/lib.sh"
make_photo_jpegs
FILES=("$IMAGES/photo24mp.jpg" "$IMAGES/photo24mp-progressive.jpg")
if [ ! -d "$BUILD" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBACKLUME_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
fi
cmake --build "$BUILD" --target BenchJpeg -j2 >/dev/null
"$BUILD/src/render/codecs/BenchJpeg" --runs "$RUNS" --fit 1920x1080 "${FILES[@]}"
echo
printf '%-28s %12s %12s\n' "PSNR vs IM Lanczos" "full route" "scaled route"
for f in "${FILES[@]}"; do
  fit=$(identify -format '%wx%h' "$f.full.bmp")
  convert "$f" -filter Lanczos -resize "$fit!" -type TrueColor "$IMAGES/ref-lanczos.bmp"
  full=$(compare -metric PSNR "$f.full.bmp" "$IMAGES/ref-lanczos.bmp" null: 2>&1 || true)
  scaled=$(compare -metric PSNR "$f.scaled.bmp" "$IMAGES/ref-lanczos.bmp" null: 2>&1 || true)
  printf '%-28s %12s %12s\n' "$(basename "$f")" "$full" "$scaled"
done

echo
printf '%-28s %5s %9s\n' "djpeg (libjpeg-turbo)" "scale" "wall ms"
for f in "${FILES[@]}"; do
  for s in 1 2 4 8; do
    printf '%-28s   1/%d %9s\n' "$(basename "$f")" "$s" "$(median_ms djpeg -scale "1/$s" -bmp -outfile /dev/null "$f")"
  done
done
