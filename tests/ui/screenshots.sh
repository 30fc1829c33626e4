#!/bin/bash
# Pictures of every dialog, the splash screen and the About box, taken under
# Wine and Xvfb. Usage (from the repository root, after building ui_showcase
# in a Windows build directory):
#   tests/ui/screenshots.sh build-dir/win [output-folder]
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
scripts/with-wine.sh bash -c "wine '$exe' 'Z:${out//\//\\}' 'Z:${work//\//\\}'"
ls -l "$out"
