#!/bin/sh
# Writes the licence texts of the Windows package into a folder (by default
# dist/windows/licences, where they are kept), each taken from the files
# Debian installs with the parts the package bundles, never typed in:
#  - GPL-3.txt, LGPL-3.txt: the GNU licences, from base-files;
#  - GCC-runtime.txt: the GCC Runtime Library Exception, from the copyright
#    file of gcc-mingw-w64, for libstdc++-6.dll and libgcc_s_seh-1.dll;
#  - winpthreads.txt: the notices of mingw-w64's winpthreads, from the
#    copyright file of mingw-w64-x86-64-dev, for libwinpthread-1.dll;
#  - Qt-copyright.txt: the holders and licences of Qt and of the third-party
#    code in its DLLs, Debian's copyright file of the qt6-base that
#    scripts/build-qt-mingw.sh builds;
#  - Vrillane.txt: the program's own licence, from dist/copyright.
# The package adds Qt.txt (dist/windows/Qt.txt.in), which names the Qt build.
# scripts/windows-check.sh checks that the kept texts are the ones this
# machine's packages give.
# Usage: dist/windows/licences.sh [folder]
set -eu

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$source_dir/dist/windows/licences"}
mkdir -p "$out"

licences=/usr/share/common-licenses
gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
mingw_copyright=/usr/share/doc/mingw-w64-x86-64-dev/copyright
qt_copyright=/usr/share/doc/libqt6core6/copyright
for file in "$licences/GPL-3" "$licences/LGPL-3" "$gcc_copyright" "$mingw_copyright" "$qt_copyright"; do
    [ -f "$file" ] || { echo "licences: no $file (install what scripts/install-deps.sh lists)" >&2; exit 1; }
done
version_of() { dpkg-query -W -f='${Version}' "$1"; }

cp "$licences/GPL-3" "$out/GPL-3.txt"
cp "$licences/LGPL-3" "$out/LGPL-3.txt"
cp "$qt_copyright" "$out/Qt-copyright.txt"

{
    cat <<TEXT
libstdc++-6.dll and libgcc_s_seh-1.dll are the runtime libraries of GCC,
the compiler, as Debian's gcc-mingw-w64 packages build them
(version $(version_of gcc-mingw-w64-base)). They are free software under the GNU
General Public License, version 3 or later (GPL-3.txt), with the GCC
Runtime Library Exception, version 3.1, which follows as those packages
give it.


TEXT
    sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' "$gcc_copyright"
} >"$out/GCC-runtime.txt"
grep -q 'requirements of the license of GCC' "$out/GCC-runtime.txt" ||
    { echo "licences: no runtime library exception in $gcc_copyright" >&2; exit 1; }

# The paragraphs of the winpthreads library (its tests are not in the DLL),
# then the licences they name that the copyright file gives apart.
{
    cat <<TEXT
libwinpthread-1.dll is the winpthreads library of the mingw-w64 project,
as Debian's mingw-w64 packages build it (version $(version_of mingw-w64-x86-64-dev)).
Its copyright holders and licences, as those packages record them:

TEXT
    awk -v RS= -v ORS='\n\n' '
        /^Files: mingw-w64-libraries\/winpthreads\// && !/tests_pthread/ {
            print
            for (i = 1; i <= NF; ++i) if ($i == "License:") wanted[$(i + 1)] = 1
        }
        /^License: [^\n]*\n/ && !/^Files:/ { split($0, words, /[ \n]/); if (words[2] in wanted) print }
    ' "$mingw_copyright"
} >"$out/winpthreads.txt"
grep -q 'Permission is hereby granted' "$out/winpthreads.txt" ||
    { echo "licences: no winpthreads licence in $mingw_copyright" >&2; exit 1; }

# The copyright file's licence paragraph, as plain text.
{
    sed -n 's/^Copyright: /Copyright (c) /p' "$source_dir/dist/copyright" | head -n 1
    echo
    awk '/^License: MIT$/ { text = 1; next }
         text && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
         { text = 0 }' "$source_dir/dist/copyright"
} >"$out/Vrillane.txt"
grep -q 'Permission is hereby granted' "$out/Vrillane.txt" ||
    { echo "licences: no MIT licence in dist/copyright" >&2; exit 1; }
