#!/bin/sh
# Builds the Qt-free library and its tests for Windows with mingw-w64 and
# runs them under Wine in a throw-away Wine prefix.
# Needs: g++-mingw-w64-x86-64-posix wine wine64 googletest cmake.
# Usage: scripts/windows-check.sh [build folder]   (default: build-windows)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-windows"}

for tool in cmake x86_64-w64-mingw32-g++-posix wine; do
    command -v "$tool" >/dev/null 2>&1 || { echo "windows-check: $tool not found" >&2; exit 2; }
done

cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
    -DVRILLANE_BUILD_QT=OFF
cmake --build "$build_dir" --target vrillane_core_tests --parallel "$(nproc 2>/dev/null || echo 2)"

# A prefix of our own: nothing of the user's Wine set-up is read or changed.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vrillane-wine.XXXXXX")
cleanup() {
    # The prefix's wineserver outlives the test; stop it before removing the prefix.
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export WINEPREFIX
export WINEDEBUG=-all
# No window may open and none is needed.
export DISPLAY=
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine refuses a prefix owned by another user; mktemp's folder is ours.

ctest --test-dir "$build_dir" --output-on-failure --timeout 600
