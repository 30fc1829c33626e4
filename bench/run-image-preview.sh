#!/bin/bash
# The preview benchmark: a folder of 24-megapixel pictures (the photo-like
# JPEG of bench/lib.sh, the same saved progressive and as PNG),
# listed in turn, and BenchImagePreview.exe under Wine holding the down-arrow
# key over them. Prints per pass the dialog's longest block and the time from
# the last key to the last preview; the passes end on each kind in turn.
#   bench/run-image-preview.sh [windows-build-dir] [keys] [passes]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/win}
KEYS=${2:-24}
PASSES=${3:-6}
source "$ROOT/bench/lib.sh"
make_photo_jpegs
if [ ! -f "$IMAGES/photo24mp.png" ]; then
  convert "$IMAGES/photo24mp.jpg" "$IMAGES/photo24mp.png"
fi
# Distinct names for every entry (hard links: no extra space), so that a
# preview shown for an entry already left cannot pass for the last one.
LIST="$IMAGES/preview-list"
rm -rf "$LIST"
mkdir -p "$LIST"
KINDS=(photo24mp.jpg photo24mp-progressive.jpg photo24mp.png)
winArgs=()
for i in $(seq 0 $((KEYS + PASSES))); do
  kind=${KINDS[$((i % 3))]}
  name=$(printf '%03d-%s' "$i" "$kind")
  ln "$IMAGES/$kind" "$LIST/$name"
  winArgs+=("Z:$LIST/$name")
done
cmake --build "$BUILD" --target BenchImagePreview -j2 >/dev/null
"$ROOT/scripts/with-wine.sh" wine "$BUILD/src/ui/BenchImagePreview.exe" --keys "$KEYS" --passes "$PASSES" \
  "${winArgs[@]}" | tr -d '\r'
echo
echo "With \"Show Thumbnail\" off, for comparison:"
"$ROOT/scripts/with-wine.sh" wine "$BUILD/src/ui/BenchImagePreview.exe" --keys "$KEYS" --passes 1 --no-thumbnails \
  "${winArgs[@]}" | tr -d '\r'
rm -rf "$LIST"
