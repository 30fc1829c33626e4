#!/bin/bash
# The worker-route benchmark: makes the pictures (a 24-megapixel JPEG at
# quality 90, baseline, with restart markers and progressive, a 12-megapixel
# PNG, a 4K TGA), runs
# BenchWorkerRoute.exe under Wine, times vipsthumbnail and ImageMagick's
# convert natively on the same files, taking turns with it, and prints
# medians, ratios and the PSNR of our resized picture against ImageMagick's
# Lanczos result of the same size.
#   bench/run-worker-route.sh [windows-build-dir] [runs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/win}
RUNS=${2:-5}
source "$ROOT/bench/lib.sh"
FILES=(photo24mp.jpg photo24mp-restart.jpg photo24mp-progressive.jpg photo12mp.png photo4k.tga)

# Wall time in ms of one run of a command.
time_ms() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

# Under with-wine.sh (the script calls itself): the timed runs.
if [ -n "${BACKLUME_BENCH_TURNS:-}" ]; then
  for _ in $(seq "$RUNS"); do
    for f in "${FILES[@]}"; do
      wine "$BUILD/src/render/BenchWorkerRoute.exe" --runs 1 "Z:$IMAGES/$f" | tr -d '\r' >>"$IMAGES/worker.txt"
      echo "$f $(time_ms vipsthumbnail "$IMAGES/$f" -s 1920x1080 -o "$IMAGES/out-vips.bmp")" \
        "$(time_ms convert "$IMAGES/$f" -resize 1920x1080 "$IMAGES/out-im.bmp")" >>"$IMAGES/native.txt"
    done
  done
  exit 0
fi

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
cmake --build "$BUILD" --target BenchWorkerRoute -j2 >/dev/null
: >"$IMAGES/worker.txt"
: >"$IMAGES/native.txt"

# Ours and the two native programs take turns, run by run and picture by
# picture, so that whatever else the machine is doing weighs on all of them
# alike. Each Wine run is one process doing one change of each kind (decoded
# reduced as the change does, and in full as before); its first load, which
# brings in the codec DLLs, is not timed.
BACKLUME_BENCH_TURNS=1 "$ROOT/scripts/with-wine.sh" "$ROOT/bench/run-worker-route.sh" "$BUILD" "$RUNS"

# Median of the numbers on stdin.
median() {
  sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}

echo "medians of $RUNS runs, ms; peak memory above the baseline as a multiple of the full decoded size"
printf '%-26s %7s %7s %7s %7s %8s %7s %7s %7s %9s %9s %7s\n' "image" "load" "resize" "save" "total" "full" \
  "vips" "convert" "peak" "full peak" "ours/vips" "PSNR"
for f in "${FILES[@]}"; do
  col() { grep "^RESULT $f " "$IMAGES/worker.txt" | awk -v c="$1" '{print $c}' | median; }
  load=$(col 3) resize=$(col 4) save=$(col 5) total=$(col 6) peak=$(col 7) full=$(col 9) fullPeak=$(col 10)
  fit=$(grep "^RESULT $f " "$IMAGES/worker.txt" | tail -1 | awk '{print $8}')
  vips=$(grep "^$f " "$IMAGES/native.txt" | awk '{print $2}' | median)
  im=$(grep "^$f " "$IMAGES/native.txt" | awk '{print $3}' | median)
  convert "$IMAGES/$f" -filter Lanczos -resize "$fit!" -type TrueColor "$IMAGES/ref-lanczos.bmp"
  psnr=$(compare -metric PSNR "$IMAGES/$f.backlume.bmp" "$IMAGES/ref-lanczos.bmp" null: 2>&1 || true)
  awk -v f="$f" -v l="$load" -v r="$resize" -v s="$save" -v o="$total" -v u="$full" -v v="$vips" -v i="$im" \
    -v pk="$peak" -v fp="$fullPeak" -v p="$psnr" \
    'BEGIN {printf "%-26s %7.1f %7.1f %7.1f %7.1f %8.1f %7.1f %7.1f %7.2f %9.2f %9.2f %7s\n",
            f, l, r, s, o, u, v, i, pk, fp, o / v, p}'
done
