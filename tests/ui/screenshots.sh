#!/bin/bash
# Pictures of every dialog, the splash screen and the About box, taken under
# Wine and Xvfb. Usage (from the repository root, after building ui_showcase
# in a Windows build directory):
#   [BACKLUME_DPI=144] tests/ui/screenshots.sh build-dir/win [output-folder]
# BACKLUME_DPI sets the prefix's LogPixels (96 when not given).
# The PNGs land in output-folder (default: <build-dir>/ui-screenshots).
set -euo pipefail
build=${1:?build directory}
out=${2:-$build/ui-screenshots}
exe=$(find "$build" -name ui_showcase.exe | head -1)
[ -n "$exe" ] || { echo "ui_showcase.exe not found under $build" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The splash picture the program ships beside itself.
cp src/ui/splash.png "$work/"
dpi=${BACKLUME_DPI:-96}
# LogPixels is read when the prefix's first program starts; restart the
# wineserver after setting it.
scripts/with-wine.sh bash -c "wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1; wineserver -k; wineserver -p; wine '$exe' 'Z:${out//\//\\}' 'Z:${work//\//\\}'"
ls -l "$out"
