#!/bin/bash
# Builds Backlume.exe and runs it under Wine in a virtual desktop (under Xvfb
# when there is no display). The prefix is ~/.backlume-wine so settings and the
# image list survive between runs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
source scripts/deps.sh
ensure_packages "${BACKLUME_BUILD_PACKAGES[@]}"

BUILD=${BACKLUME_BUILD_DIR:-$ROOT/build}
cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$BUILD/win" --target Backlume

export WINEPREFIX=${WINEPREFIX:-$HOME/.backlume-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1

XVFB_PID=
trap '[ -n "$XVFB_PID" ] && kill $XVFB_PID 2>/dev/null; true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  source scripts/xvfb.sh
  start_xvfb
  echo "No display: running under Xvfb on $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"
fi

cp -f "$BUILD/win/src/app/Backlume.exe" "$BUILD/win/Backlume.exe" 2>/dev/null || true
exec_dir="$BUILD/win/src/app"
cd "$exec_dir"
wine explorer /desktop=Backlume,1024x768 Backlume.exe "$@"
