#!/bin/sh
# Checks the Windows package as a user gets it, under Wine: unpacked alone
# into a new Wine prefix that cannot see the build machine's files, on an X
# server of its own with a window manager, the program must
#  - show the helix exactly as the renderer draws it for the same options;
#  - open the Options on a right click, and keep the options (OK) and its
#    place (closing the window) under HKEY_CURRENT_USER\Software\RUD, where
#    the next run finds its place again;
#  - show the atoms in the colours stored there, and keep them on OK;
#  - start the System Info tool registered under HKEY_LOCAL_MACHINE, once,
#    from a folder whose name is outside the ANSI code page.
# The package itself must hold the licence texts (the GNU ones as this
# machine's base-files gives them) with Windows' line ends, as its README,
# a manifest in its program, and no path of the build machine in any file.
#
# Usage: tests/windows/programcheck.sh <vrillane-*-win64.zip> <helper folder> <xwindow>
#   helper folder: vrillane_referenceframe.exe, vrillane_startrecorder.exe
#   and vrillane_manifestcheck.exe
#   xwindow: tests/windows/xwindow.c built for this machine, which compares
#   the window's pixels with the renderer's frame
# Needs: wine, Xvfb, openbox, xprop, xdotool, unzip, x86_64-w64-mingw32-objdump,
# strings, dpkg-query, and the GNU licence texts of base-files.
set -eu

zip=$1
helpers=$2
xwindow=$3

started=$(date +%s)
say() { echo "programcheck: $*"; }
fail() { echo "programcheck: FAILED: $*" >&2; exit 1; }

# The Wine prefix and the X server; waiting, and finding and driving
# windows (xdotool).
. "$(dirname "$0")/xdrive.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vrillane-program.XXXXXX")
wine_environment
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    stop_wine_and_x
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The package's contents ------------------------------------------------
name=$(basename "$zip" .zip)
expected="$name/Qt6Core.dll
$name/Qt6Gui.dll
$name/Qt6Widgets.dll
$name/README.txt
$name/libgcc_s_seh-1.dll
$name/libstdc++-6.dll
$name/libwinpthread-1.dll
$name/licences/GCC-runtime.txt
$name/licences/GPL-3.txt
$name/licences/LGPL-3.txt
$name/licences/Qt-copyright.txt
$name/licences/Qt.txt
$name/licences/Vrillane.txt
$name/licences/winpthreads.txt
$name/platforms/qwindows.dll
$name/styles/qwindowsvistastyle.dll
$name/vrillane.exe
$name/vrillane.scr"
# Files only: whether folders get entries of their own is the zip tool's choice.
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$listed" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
    fail "the package holds $(echo "$listed" | tr '\n' ' '), not $(echo "$expected" | tr '\n' ' ')"

make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
[ -d "$system32" ] || fail "wineboot made no prefix"

# Every DLL the package's files import is in the package or is Windows' own.
for binary in "$package"/*.exe "$package"/*.scr "$package"/*.dll "$package"/platforms/*.dll "$package"/styles/*.dll; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        lower=$(echo "$dll" | tr 'A-Z' 'a-z')
        # API sets: names the Windows loader maps to its own DLLs.
        case $lower in api-ms-win-*) continue ;; esac
        found=$(find "$package" "$system32" -maxdepth 1 -iname "$lower" | head -n 1)
        [ -n "$found" ] || fail "${binary#"$package"/} needs $dll, which neither the package nor Windows has"
    done
done
# No file names a folder of the build machine, for the program to look in
# or left by the compiler (__FILE__, debugging data): none of the folders
# the build used, and in the programs and DLLs no Linux path at all.
for file in $(find "$package" -type f); do
    for folder in $VRILLANE_CHECK_FORBIDDEN_PATHS; do
        if strings -a "$file" | grep -qF "$folder" || strings -a -el "$file" | grep -qF "$folder"; then
            fail "${file#"$package"/} names $folder"
        fi
    done
done
unix_path='(^|[^A-Za-z0-9_.~-])/(tmp|home|root|build|work|usr|var|opt|srv|mnt|media)/'
for binary in "$package"/*.exe "$package"/*.scr "$package"/*.dll "$package"/platforms/*.dll "$package"/styles/*.dll; do
    found=$({ strings -a "$binary"; strings -a -el "$binary"; } | grep -E "$unix_path" | head -n 1) || true
    [ -z "$found" ] || fail "${binary#"$package"/} names the build machine's $found"
done

# The texts: Windows' line ends throughout, the licences of every part.
for text in "$package"/README.txt "$package"/licences/*.txt; do
    lines=$(wc -l <"$text")
    [ "$lines" -gt 0 ] && [ "$(grep -c "$(printf '\r')\$" "$text")" -eq "$lines" ] &&
        [ "$(tail -c 1 "$text" | od -An -c | tr -d ' ')" = '\n' ] ||
        fail "${text#"$package"/} does not have Windows' line ends throughout"
done
for licence in GPL-3 LGPL-3; do
    tr -d '\r' <"$package/licences/$licence.txt" | cmp -s - "/usr/share/common-licenses/$licence" ||
        fail "licences/$licence.txt is not the GNU $licence text"
done
for row in "GCC-runtime.txt:GCC RUNTIME LIBRARY EXCEPTION" "GCC-runtime.txt:Version 3.1, 31 March 2009" \
    "winpthreads.txt:mingw-w64-libraries/winpthreads/*" "winpthreads.txt:Permission is hereby granted" \
    "Vrillane.txt:Permission is hereby granted" "Qt.txt:GNU Lesser" \
    "Qt.txt:apt-get source qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" \
    "Qt.txt:scripts/build-qt-mingw.sh" "Qt-copyright.txt:Upstream-Name: qtbase"; do
    grep -qF "${row#*:}" "$package/licences/${row%%:*}" || fail "licences/${row%%:*} does not say ${row#*:}"
done

copy_helpers vrillane_referenceframe.exe vrillane_manifestcheck.exe
# The registered tool's folder: a space, and Cyrillic ("tools"), outside
# the ANSI code page of western systems.
tool_folder='sysinfo инструменты'
tool_line='"C:\checks\'"$tool_folder"'\recorder.exe" /vrillane'
mkdir -p "$checks/$tool_folder" "$checks/shared tools"
cp "$helpers/vrillane_startrecorder.exe" "$checks/$tool_folder/recorder.exe"
cp "$helpers/vrillane_startrecorder.exe" "$checks/shared tools/MSINFO32.EXE"

# What Windows reads from the manifest of each program, the saver's too.
for program in vrillane.exe vrillane.scr; do
    manifest=$(wine "$checks/vrillane_manifestcheck.exe" 'C:\Vrillane\'"$name"'\'"$program" 2>>"$work/wine.log" |
        tr -d '\r')
    [ "$manifest" = "runLevel asInvoker
supportedOS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}
dpiAware true/pm
dpiAwareness PerMonitorV2
activeCodePage UTF-8" ] || fail "$program's manifest gives: $(echo "$manifest" | tr '\n' ';')"
done
# The saver is the same program under the name Windows needs, with the
# program's version resource naming its own file.
for row in vrillane.exe:vrillane.exe vrillane.scr:vrillane.scr; do
    version=$(strings -a -el "$package/${row%%:*}")
    for text in "Vrillane, a turning double helix" "${row#*:}"; do
        echo "$version" | grep -qxF "$text" || fail "${row%%:*}'s version resource does not say $text"
    done
done

own_drive_only
start_x

wine_run() { wine "$@" 2>>"$work/wine.log"; }

start_program() {
    wine 'C:\Vrillane\'"$name"'\vrillane.exe' >>"$work/program.log" 2>&1 &
    program_pid=$!
    main=$(find_window Vrillane 60) || fail "no main window; $(cat "$work/program.log")"
}
wait_for_program_end() {
    wait_for 30 sh -c "! kill -0 $program_pid" || fail "the program did not end when its window closed"
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=""
}

# --- The helix, pixel for pixel --------------------------------------------
# Speed 0: the rungs stand still, so every frame is the first.
registry add 'HKCU\Software\RUD\Options' /v Speed /t REG_SZ /d 0 /f >/dev/null
start_program
say "main window up after $(($(date +%s) - started)) s"
wine_run 'C:\checks\vrillane_referenceframe.exe' 'C:\checks\reference.ppm' ||
    fail "the reference frame could not be drawn"
"$xwindow" frame "$main" "$checks/reference.ppm" 30000 || fail "the window does not show the renderer's frame"
first_place=$(place_of "$main")

# --- Options and placement kept in the registry ----------------------------
click "$main" 100 100 3
options=$(find_window Options 30) || fail "a right click opened no Options"
# The middle of the OK button, 81 x 25 pixels at (416, 8).
click "$options" 456 20 1
wait_for 20 is_gone "$options" || fail "OK did not close the Options"
for key in Sleep Speed ColorA ColorB Option Atom Angle ListIndex LineSpace Degrees DNAWidth NumberOfLines; do
    [ -n "$(value_of 'HKCU\Software\RUD\Options' "$key")" ] || fail "OK kept no Options\\$key"
done
[ "$(value_of 'HKCU\Software\RUD\Options' Speed)" = 0 ] || fail "OK changed the Speed"
close_window "$main"
wait_for_program_end
registry query 'HKCU\Software\RUD\Position'
for row in Width=4890 Height=6555 WindowState=0; do
    [ "$(value_of 'HKCU\Software\RUD\Position' "${row%%=*}")" = "${row#*=}" ] || fail "Position\\${row%%=*} is not ${row#*=}"
done
for key in X Y; do
    [ -n "$(value_of 'HKCU\Software\RUD\Position' "$key")" ] || fail "closing kept no Position\\$key"
done
registry query 'HKCU\Software\RUD\Options'

# --- Stored atom colours survive a start and an OK ------------------------
# Green and yellow, which no rung of the red-to-blue scheme has; "To colors"
# is the mode the OK above kept.
registry add 'HKCU\Software\RUD\Options' /v ColorA /t REG_SZ /d 65280 /f >/dev/null
registry add 'HKCU\Software\RUD\Options' /v ColorB /t REG_SZ /d 65535 /f >/dev/null
start_program
"$xwindow" shows "$main" 00ff00 30000 || fail "atom A does not have the stored colour"
"$xwindow" shows "$main" ffff00 30000 || fail "atom B does not have the stored colour"
click "$main" 100 100 3
options=$(find_window Options 30) || fail "a right click opened no Options"
click "$options" 456 20 1
wait_for 20 is_gone "$options" || fail "OK did not close the Options"
[ "$(value_of 'HKCU\Software\RUD\Options' ColorA)" = 65280 ] || fail "OK did not keep the stored ColorA"
[ "$(value_of 'HKCU\Software\RUD\Options' ColorB)" = 65535 ] || fail "OK did not keep the stored ColorB"
close_window "$main"
wait_for_program_end

# --- System Info starts the registered tool once ---------------------------
# The command line the tool registers wins over the tool's folder.
registry add 'HKLM\SOFTWARE\Microsoft\Shared Tools\MSINFO' /v PATH /t REG_SZ \
    /d "$tool_line" /f >/dev/null
registry add 'HKLM\SOFTWARE\Microsoft\Shared Tools Location' /v MSINFO /t REG_SZ \
    /d 'C:\checks\shared tools' /f >/dev/null
start_program
[ "$(place_of "$main")" = "$first_place" ] ||
    fail "the window came back at $(place_of "$main"), not at $first_place"
click "$main" 100 100 3
options=$(find_window Options 30) || fail "a right click opened no Options"
# The middle of the About button, 81 x 25 pixels at (416, 40).
click "$options" 456 52 1
about=$(find_window 'About\.\.\.' 30) || fail "the About button opened no About box"
press "$about" Alt_L+s
starts="$checks/$tool_folder/starts.txt"
wait_for 30 test -s "$starts" || fail "System Info started nothing"
! xdotool search --onlyvisible --name '^Error!$' >/dev/null 2>&1 || fail "System Info said it failed"
close_window "$main"
wait_for_program_end
# Once every process of the prefix has ended, a second start of the tool,
# or a start of the folder's tool, has left its line too.
wineserver -w
[ "$(wc -l <"$starts")" -eq 1 ] || fail "System Info started the tool $(wc -l <"$starts") times"
tr -d '\r' <"$starts" | grep -qxF "$tool_line" ||
    fail "the tool got the command line $(cat "$starts")"
[ ! -e "$checks/shared tools/starts.txt" ] || fail "System Info also started the folder's MSINFO32.EXE"

say "passed in $(($(date +%s) - started)) s"
