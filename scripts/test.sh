#!/bin/bash
# Builds and runs every test: the portable code natively with ASan/UBSan and
# short libFuzzer runs, then the Windows build under Wine (and Xvfb).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
source scripts/deps.sh
ensure_packages "${BACKLUME_BUILD_PACKAGES[@]}" "${BACKLUME_TEST_PACKAGES[@]}"

BUILD=${BACKLUME_BUILD_DIR:-$ROOT/build}
JOBS=$(nproc)
start=$(date +%s)

echo "== native build (clang, ASan + UBSan)"
cmake -S . -B "$BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$BUILD/native" -j "$JOBS"
ctest --test-dir "$BUILD/native" --output-on-failure -j "$JOBS"

echo "== Windows build (MinGW-w64)"
cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBACKLUME_REQUIRE_PACKAGES=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$BUILD/win" -j "$JOBS"

echo "== Windows tests under Wine"
scripts/with-wine.sh ctest --test-dir "$BUILD/win" --output-on-failure

echo "== all tests passed in $(( $(date +%s) - start )) s"
