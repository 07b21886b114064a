#!/bin/sh
# Builds the whole program for 64-bit Windows with mingw-w64 and a Qt built
# for it from Debian's source (scripts/build-qt-mingw.sh, cached after the
# first run), packages it as vrillane-<version>-win64.zip, and tests it
# under Wine, each part in a throw-away Wine prefix on an X server of its own:
#  - the test suites that make sense on Windows, on Qt's Windows platform;
#  - the package itself, unpacked alone (tests/windows/programcheck.sh);
#  - its screen saver, vrillane.scr, as Windows runs it (tests/windows/savercheck.sh).
# Needs what scripts/install-deps.sh installs; the Qt build installs its own.
# Usage: scripts/windows-check.sh [build folder]   (default: build-windows)
#   VRILLANE_JOBS: parallel jobs, default all processors
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-windows"}
# Absolute: the package check runs from a folder of its own.
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
compiler=x86_64-w64-mingw32-g++-posix

for tool in cmake "$compiler" x86_64-w64-mingw32-objdump wine wineserver Xvfb openbox xprop xdotool unzip cc; do
    command -v "$tool" >/dev/null 2>&1 || { echo "windows-check: $tool not found" >&2; exit 2; }
done
started=$(date +%s)

qt_prefix=$(sh "$source_dir/scripts/build-qt-mingw.sh" | tail -n 1)
toolchain="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake"
[ -f "$toolchain" ] || { echo "windows-check: no Qt toolchain file in $qt_prefix" >&2; exit 1; }
qt_ready=$(date +%s)

# A build folder configured for another toolchain (the Qt-free check build
# of earlier versions) cannot be switched over: start it afresh.
if [ -f "$build_dir/CMakeCache.txt" ] &&
    ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build_dir/CMakeCache.txt"; then
    rm -rf "$build_dir"
fi
generator=""
command -v ninja >/dev/null 2>&1 && generator="-GNinja"
jobs=${VRILLANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$source_dir" -B "$build_dir" $generator \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
    -DVRILLANE_WERROR=ON
cmake --build "$build_dir" --parallel "$jobs"
(cd "$build_dir" && cpack -G ZIP)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
zip="$build_dir/vrillane-$version-win64.zip"
[ -f "$zip" ] || { echo "windows-check: cpack made no $zip" >&2; exit 1; }
built=$(date +%s)

# The X client that compares the program's window with the renderer's frame.
xwindow="$build_dir/xwindow"
cc -O2 -Wall -Wextra -o "$xwindow" "$source_dir/tests/windows/xwindow.c" -lX11 -lm

# The committed icon is the one the PNGs make (checked where Python is, as
# it is on a developer's machine; the build itself needs no Python).
if command -v python3 >/dev/null 2>&1; then
    python3 "$source_dir/dist/windows/makeico.py" "$source_dir/dist/icons" "$build_dir/vrillane.ico"
    cmp -s "$build_dir/vrillane.ico" "$source_dir/dist/windows/vrillane.ico" || {
        echo "windows-check: dist/windows/vrillane.ico is stale; run dist/windows/makeico.py" >&2
        exit 1
    }
fi

# The kept licence texts against the ones this machine's packages give. A
# package update (a new compiler version, say) changes them without making
# the kept ones wrong to ship, so a difference is told, not failed.
if ! sh "$source_dir/dist/windows/licences.sh" "$build_dir/licences" ||
    ! diff -r "$source_dir/dist/windows/licences" "$build_dir/licences" >/dev/null; then
    echo "windows-check: warning: dist/windows/licences differs from this machine's packages; run dist/windows/licences.sh" >&2
fi

# --- The test suites ---------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/vrillane-wine.XXXXXX")
export WINEPREFIX="$work/prefix"
server_pid=""
cleanup() {
    # The prefix's wineserver outlives the tests; stop it before removing it.
    WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

# The tests load Qt and the compiler runtime from where they were built.
runtime_dirs=""
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    runtime_dirs="$runtime_dirs;$(dirname "$("$compiler" -print-file-name=$dll)")"
done
export WINEPATH="$qt_prefix/bin$runtime_dirs"

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
deadline=$(($(date +%s) + 20))
until [ -s "$work/display" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "windows-check: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
export QT_QPA_PLATFORM=windows
# One at a time: the suites share the screen, and focus with it.
ctest --test-dir "$build_dir" --output-on-failure --timeout 600
tested=$(date +%s)

# --- The package ---------------------------------------------------------------
unset WINEPATH
# Folders of the build machine no packaged file may name.
VRILLANE_CHECK_FORBIDDEN_PATHS="$qt_prefix $build_dir $source_dir$(echo "$runtime_dirs" | tr ';' ' ')"
export VRILLANE_CHECK_FORBIDDEN_PATHS
sh "$source_dir/tests/windows/programcheck.sh" "$zip" "$build_dir/tests/windows" "$xwindow"
# The screen saver, in a prefix and on a display of its own.
sh "$source_dir/tests/windows/savercheck.sh" "$zip" "$build_dir/tests/windows" "$xwindow"
checked=$(date +%s)

echo "windows-check: Qt $((qt_ready - started)) s, build and package $((built - qt_ready)) s," \
    "suites $((tested - built)) s, package under Wine $((checked - tested)) s;" \
    "$(basename "$zip") $(($(wc -c <"$zip") / 1024)) KiB"
