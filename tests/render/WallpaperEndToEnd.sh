#!/bin/bash
# The wallpaper change as a person sees it: Backlume.exe in Wine's virtual
# desktop (1024 x 768) with a playlist of a wide picture, a corrupt file and a
# tall picture, placement "Fit", desktop colour 0 128 128. Ctrl+1 twice; each
# time a screenshot must show the picture fitted and centred on the desktop
# colour, and the desktop's wallpaper must be our bitmap. Then a restart with
# placement "Fill" and "different picture on each monitor": a 2000 x 1000
# picture must cover the whole desktop with its middle in the middle and its
# ends cropped, and on Wine's one monitor each Ctrl+1 must step one picture,
# as with the first choice. Needs the Wine prefix, display and wineserver of
# scripts/with-wine.sh.
#   WallpaperEndToEnd.sh Backlume.exe [screenshot-dir]
set -euo pipefail
EXE=$1
SHOTS=${2:-$(mktemp -d)}
mkdir -p "$SHOTS"
fail() { echo "FAIL: $*"; exit 1; }

PICS=$(winepath -u 'C:\users\root\Pictures' 2>/dev/null | tr -d '\r')
DATA=$(winepath -u 'C:\users\root\AppData\Roaming\Quorvex\Backlume' 2>/dev/null | tr -d '\r')
mkdir -p "$PICS" "$DATA"
convert -size 800x300 xc:'rgb(220,20,20)' "$PICS/wide.png"
head -c 3000 /dev/urandom >"$PICS/broken.jpg"
# A photo-sized JPEG with a restart marker on every MCU row, as cameras
# write them: big enough for the decoder to split it across two threads.
convert -size 1200x2400 xc:'rgb(20,20,220)' -quality 90 jpg:- | jpegtran -restart 1 >"$PICS/tall.jpg"
# 2000 x 1000: red ends (columns 0-299 and 1700-1999, both cropped by Fill
# on 1024 x 768), green between, a white band round the centre column.
convert -size 2000x1000 xc:'rgb(20,200,20)' -fill 'rgb(220,20,20)' -draw 'rectangle 0,0 299,999' \
  -draw 'rectangle 1700,0 1999,999' -fill white -draw 'rectangle 960,0 1039,999' "$PICS/fill.png"
printf '[playlist]\r\nFile1=C:\\users\\root\\Pictures\\wide.png\r\nFile2=C:\\users\\root\\Pictures\\broken.jpg\r\nFile3=C:\\users\\root\\Pictures\\tall.jpg\r\nFile4=C:\\users\\root\\Pictures\\fill.png\r\nNumberOfEntries=4\r\nVersion=2\r\n' \
  >"$DATA/root.PLS"

# The desktop takes its colour from the registry when Wine starts it, so a
# desktop that an earlier test left running must go first.
wine reg add 'HKCU\Control Panel\Colors' /v Background /d '0 128 128' /f >/dev/null 2>&1
desktops() {  # the virtual desktop processes of this prefix only
  local p
  for p in $(pgrep -f 'explorer.exe /desktop' || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
for _ in $(seq 20); do [ -z "$(desktops)" ] && break; sleep 0.5; done
for p in $(desktops); do kill "$p" 2>/dev/null || true; done
for _ in $(seq 20); do [ -z "$(desktops)" ] && break; sleep 0.5; done
KEY='HKCU\Software\Quorvex\Backlume'
for v in ChangeAtTime:0 ChangeAtStartup:0 ShuffleImagelist:0 ShowSplashScreen:0 PaperOrient:10 \
         IndexOfLastImage:4294967295 RunAtStartup:0; do
  wine reg add "$KEY" /v "${v%%:*}" /t REG_DWORD /d "${v#*:}" /f >/dev/null 2>&1
done

rm -f "$DATA/qvx_bk_log.txt"
wine "$EXE" >/dev/null 2>&1 &
APP=$!
# Leave no instance and no pictures behind for the tests that run next in
# this prefix (the folder browser of the image dialog starts in Pictures).
cleanup() {
  kill "$APP" 2>/dev/null || true
  wait "$APP" 2>/dev/null || true
  rm -f "$PICS/wide.png" "$PICS/broken.jpg" "$PICS/tall.jpg" "$PICS/fill.png" "$DATA/root.PLS"
}
trap cleanup EXIT
# poll SECONDS COMMAND...: retries the command every half second.
poll() {
  local limit=$(( $1 * 2 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.5; done
  return 1
}
poll 60 grep -q "Beginning event loop" "$DATA/qvx_bk_log.txt" 2>/dev/null || fail "Backlume did not start"

# rgb triple of a screen pixel
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
near() {  # near "r g b" "r g b"
  local a=($1) b=($2)
  for i in 0 1 2; do
    local d=$(( a[i] - b[i] )); d=${d#-}
    [ "$d" -le 12 ] || return 1
  done
}
expect_pixel() {  # shot x y "r g b" what
  local got
  got=$(pixel "$1" "$2" "$3")
  near "$got" "$4" || fail "$5: pixel ($2,$3) is $got, expected $4 (see $1)"
}
wallpaper() { wine reg query 'HKCU\Control Panel\Desktop' /v Wallpaper 2>/dev/null | tr -d '\r' | awk '/Wallpaper/ {print $NF}'; }
# shows SHOT X Y "r g b": takes a screenshot and tests one pixel of it.
shows() { import -window root "$1" && near "$(pixel "$1" "$2" "$3")" "$4"; }

xdotool key ctrl+1
poll 30 shows "$SHOTS/after-first-ctrl1.png" 512 384 "220 20 20" || true
# 800 x 300 fits to 1024 x 384, centred: rows 192..575.
expect_pixel "$SHOTS/after-first-ctrl1.png" 512 384 "220 20 20" "wide picture in the middle"
expect_pixel "$SHOTS/after-first-ctrl1.png" 5 200 "220 20 20" "wide picture reaches the left edge"
expect_pixel "$SHOTS/after-first-ctrl1.png" 512 100 "0 128 128" "desktop colour above the picture"
expect_pixel "$SHOTS/after-first-ctrl1.png" 512 700 "0 128 128" "desktop colour below the picture"
case "$(wallpaper)" in *root_bkpaper.bmp) ;; *) fail "wallpaper is '$(wallpaper)', not the bitmap" ;; esac

xdotool key ctrl+1
poll 30 shows "$SHOTS/after-second-ctrl1.png" 512 384 "20 20 220" || true
# The corrupt file is skipped; 300 x 600 fits to 384 x 768: columns 320..703.
expect_pixel "$SHOTS/after-second-ctrl1.png" 512 384 "20 20 220" "tall picture in the middle"
expect_pixel "$SHOTS/after-second-ctrl1.png" 512 5 "20 20 220" "tall picture reaches the top"
expect_pixel "$SHOTS/after-second-ctrl1.png" 100 384 "0 128 128" "desktop colour left of the picture"
expect_pixel "$SHOTS/after-second-ctrl1.png" 900 384 "0 128 128" "desktop colour right of the picture"

# Restart with Fill and "different picture on each monitor" (value 1).
kill "$APP" 2>/dev/null || true
wait "$APP" 2>/dev/null || true
for v in PaperOrient:3 MultipleMonitors:1 IndexOfLastImage:2; do
  wine reg add "$KEY" /v "${v%%:*}" /t REG_DWORD /d "${v#*:}" /f >/dev/null 2>&1
done
rm -f "$DATA/qvx_bk_log.txt"
wine "$EXE" >/dev/null 2>&1 &
APP=$!
poll 60 grep -q "Beginning event loop" "$DATA/qvx_bk_log.txt" 2>/dev/null || fail "Backlume did not start again"
index() { wine reg query "$KEY" /v IndexOfLastImage 2>/dev/null | tr -d '\r' | awk '/IndexOfLastImage/ {print $NF}'; }

xdotool key ctrl+1
poll 30 shows "$SHOTS/fill.png" 512 384 "255 255 255" || true
# Scaled to 1536 x 768 and moved 256 columns left: the white centre band is
# in the middle, green reaches every edge, the red ends are cropped away.
# (The bottom-right corner is the notification area with our icon: the
# right edge is checked just above it.)
expect_pixel "$SHOTS/fill.png" 512 384 "255 255 255" "Fill: the picture's centre column in the middle"
for xy in "2 2" "1021 2" "2 765" "1021 740" "2 384" "1021 384"; do
  expect_pixel "$SHOTS/fill.png" $xy "20 200 20" "Fill: covered to the edge, ends cropped"
done
[ "$(index)" = 0x3 ] || fail "one monitor takes one picture a step: index $(index), not 0x3"

xdotool key ctrl+1
poll 30 shows "$SHOTS/fill-wide.png" 2 2 "220 20 20" || true
# The 800 x 300 picture filled: red everywhere, no desktop colour.
for xy in "2 2" "1021 740" "512 384"; do
  expect_pixel "$SHOTS/fill-wide.png" $xy "220 20 20" "Fill: a small picture scaled up to cover"
done
[ "$(index)" = 0x0 ] || fail "one monitor takes one picture a step: index $(index), not 0x0"
echo "PASS (screenshots in $SHOTS)"
