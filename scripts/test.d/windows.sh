#!/usr/bin/env bash
# The Windows program: cross-builds build-windows/ with mingw-w64 (quilvane.exe
# and the Windows test programs), then runs every Windows test under Wine
# (tests/windows/run_wine_tests.sh). scripts/setup.sh --tests installs the tools.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
jobs="${QUILVANE_JOBS:-$(nproc)}"
build=build-windows

started=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
echo "-- Windows build ($(( $(date +%s) - started )) s)"

bash tests/windows/run_wine_tests.sh "$build"
echo "windows: all Windows tests passed under Wine ($(( $(date +%s) - started )) s in all)"
