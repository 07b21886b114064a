#!/bin/sh
# Builds Qt for 64-bit Windows (mingw-w64) from Debian's own qt6-base source
# package, the same version as the host Qt, whose moc, rcc and uic it uses.
# The installed result is cached outside the clone, so only the first run on
# a machine pays for the build (about 35 CPU-minutes here: 17 minutes on
# 2 cores, under 5 on 15).
#
# Usage: scripts/build-qt-mingw.sh [cache root]
#   (default cache root: ${XDG_CACHE_HOME:-$HOME/.cache}/vrillane;
#   VRILLANE_JOBS: parallel jobs, default all processors)
# The last line of stdout is the Qt install prefix; everything else goes to
# stderr:  qt_prefix=$(scripts/build-qt-mingw.sh | tail -n 1)
set -eu

# Debian packages this script needs; installed when missing.
packages="dpkg-dev cmake ninja-build perl python3 qt6-base-dev qt6-base-dev-tools
g++-mingw-w64-x86-64-posix"

source_dir=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$source_dir/cmake/qt-mingw-toolchain.cmake"
cache_root=${1:-"${XDG_CACHE_HOME:-$HOME/.cache}/vrillane"}
mkdir -p "$cache_root"
cache_root=$(cd "$cache_root" && pwd)  # absolute: it is joined to DESTDIR below

log() { echo "build-qt-mingw: $*" >&2; }

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    log "installing:$missing"
    $sudo apt-get update -qq >&2
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >&2
fi

debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)  # e.g. 6.4.2+dfsg-10
upstream_version=${debian_version#*:}
qt_version=${upstream_version%%[+~-]*}                          # e.g. 6.4.2

# Everything that decides what gets built; its hash names the cache folder.
# Only Core, Gui, Widgets and Test are needed. Third-party libraries are the
# bundled ones, so the DLLs depend on nothing but Windows and the compiler
# runtime. Traps of this source package:
#  - it lacks src/3rdparty/wintab, hence no tablet events;
#  - the Windows platform plugin of 6.4 doesn't build without OpenGL, so
#    OpenGL stays at its Windows default (loaded at run time, QtOpenGL built);
#  - Debian's cross.patch enables androiddeployqt when cross-compiling;
#  - direct2d must stay on (without it the Windows plugin misses QtGui's
#    DirectWrite font database at link time); direct2d1_1 off drops only the
#    unused Direct2D platform plugin.
options="-DCMAKE_BUILD_TYPE=Release
-DBUILD_SHARED_LIBS=ON
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DFEATURE_network=OFF
-DFEATURE_sql=OFF
-DFEATURE_dbus=OFF
-DFEATURE_xml=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_testlib=ON
-DFEATURE_widgets=ON
-DFEATURE_tabletevent=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_direct2d1_1=OFF
-DFEATURE_androiddeployqt=OFF
-DFEATURE_zstd=OFF
-DFEATURE_icu=OFF
-DFEATURE_glib=OFF
-DFEATURE_pkg_config=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_system_pcre2=OFF
-DFEATURE_system_freetype=OFF
-DFEATURE_system_harfbuzz=OFF
-DFEATURE_system_png=OFF
-DFEATURE_system_jpeg=OFF
-DFEATURE_system_doubleconversion=OFF
-DFEATURE_system_libb2=OFF
-DFEATURE_system_textmarkdownreader=OFF"

# The DLLs must not name this machine's folders (Qt's own messages carry
# __FILE__): the source and build folders are written as the source
# package's name and "build". The folders are temporary, so the hash takes
# these flags with @SOURCE@ and @BUILD@ in their place.
prefix_maps="-ffile-prefix-map=@SOURCE@=qt6-base-$upstream_version -ffile-prefix-map=@BUILD@=build"

hash=$({ echo "$debian_version"; echo "$options"; echo "$prefix_maps"; cat "$toolchain"; } |
    sha256sum | cut -c1-12)
prefix="$cache_root/qt-$qt_version-mingw64-$hash"
stamp=".vrillane-build-complete"

# The stamp is written last; the files are what a Qt Widgets program and its
# tests need, so a damaged cache is rebuilt rather than trusted.
is_complete() {
    for file in "$stamp" bin/qt-cmake lib/cmake/Qt6/qt.toolchain.cmake \
        bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll \
        plugins/platforms/qwindows.dll; do
        [ -e "$1/$file" ] || return 1
    done
}

if is_complete "$prefix"; then
    log "using the cached Qt in $prefix"
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vrillane-qt.XXXXXX")
# Installed under here first (with DESTDIR, so the paths Qt records are the
# final ones), then renamed into place: an interrupted build never looks done.
stage=$(mktemp -d "$cache_root/.qt-partial.XXXXXX")
trap 'rm -rf "$work" "$stage"' EXIT
trap 'exit 130' INT TERM

# A private apt set-up: the machine's own sources turned into deb-src ones,
# with lists and caches of our own, so the machine's apt state is untouched.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache"
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$file" ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
    fi
done
for file in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/${file##*/}"
    fi
done
private_apt() {
    "$@" -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
}

log "fetching the qt6-base $debian_version source"
# A source that has no deb-src index only warns; apt-get source says if the
# package itself can't be found.
private_apt apt-get -q update >&2 || log "apt-get update reported errors; trying anyway"
(cd "$work" && private_apt apt-get -q source "qt6-base=$debian_version") >&2
qt_source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$qt_source" ] || { log "no source folder after apt-get source"; exit 1; }

log "building Qt $qt_version for Windows into $prefix"
started=$(date +%s)
flags=$(echo "$prefix_maps" | sed "s|@SOURCE@|$qt_source|; s|@BUILD@|$work/build|")
# shellcheck disable=SC2086
cmake -S "$qt_source" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    $options >&2
cmake --build "$work/build" --parallel "${VRILLANE_JOBS:-$(nproc)}" >&2
DESTDIR="$stage" cmake --install "$work/build" >&2
log "built in $(($(date +%s) - started)) s"

# Qt's toolchain file names the one Qt was configured with by its absolute
# path in this clone; keep a copy beside it so the cache outlives the clone.
staged="$stage$prefix"
cp "$toolchain" "$staged/lib/cmake/Qt6/qt-mingw-toolchain.cmake"
sed -i "s|\"$toolchain\"|\"\${CMAKE_CURRENT_LIST_DIR}/qt-mingw-toolchain.cmake\"|" \
    "$staged/lib/cmake/Qt6/qt.toolchain.cmake"

printf 'qt6-base %s\n%s\n%s\n' "$debian_version" "$options" "$prefix_maps" >"$staged/$stamp"
is_complete "$staged" || { log "the installed Qt lacks files; see the log above"; exit 1; }
rm -rf "$prefix"
mv -T "$staged" "$prefix"
echo "$prefix"
