#!/bin/sh
# Checks the package's screen saver, vrillane.scr, as Windows runs it,
# under Wine: unpacked alone into a new Wine prefix that cannot see the
# build machine's files, on an X server of its own with a window manager.
#  - /s: a window covers the screen with the renderer's frame at its centre,
#    pixel for pixel; a second /s ends at once; a key press ends it within
#    a second; a one-pixel jitter of the mouse does not, a long move does;
#    it writes nothing to the registry; on two monitors (Xorg's dummy
#    driver), one such window over each;
#  - /p HWND, the handle of a small window of a test program: a window of
#    the saver's inside it, covering it and taking no input, following its
#    size; closing that window ends the saver within a second, with status
#    0, and so does closing it while the saver starts, at moments from 0 to
#    3 s after it was made;
#  - /c, and no argument: the Options dialog; OK writes the options under
#    HKEY_CURRENT_USER\Software\RUD\Options and ends the program, so does
#    the dialog's close box;
#  - /a ends with status 0, a wrong command line shows the usage and ends
#    with status 2.
#
# Usage: tests/windows/savercheck.sh <vrillane-*-win64.zip> <helper folder> <xwindow>
#   helper folder: vrillane_referenceframe.exe and vrillane_previewhost.exe
#   xwindow: tests/windows/xwindow.c built for this machine, which compares
#   the window's pixels with the renderer's frame
# Needs: wine, Xvfb, openbox, xprop, xdotool, unzip.
set -eu

zip=$1
helpers=$2
xwindow=$3

started=$(date +%s)
say() { echo "savercheck: $*"; }
fail() {
    echo "savercheck: FAILED: $*" >&2
    [ ! -s "$work/saver.log" ] || { echo "savercheck: the saver's output:" >&2; cat "$work/saver.log" >&2; }
    exit 1
}

# The Wine prefix and the X server; waiting, and finding and driving
# windows (xdotool).
. "$(dirname "$0")/xdrive.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vrillane-saver.XXXXXX")
wine_environment
saver_pid=""
host_pid=""
cleanup() {
    for pid in $saver_pid $host_pid; do kill "$pid" 2>/dev/null || true; done
    stop_wine_and_x
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Polls a command until it succeeds or the milliseconds pass.
wait_for_ms() {
    ms=$1
    shift
    deadline=$(($(now_ms) + ms))
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
# Whether the command keeps failing for the milliseconds: for what must
# not happen, watched for as long as it would take to happen.
stays_false_ms() {
    ! wait_for_ms "$@"
}
running() { kill -0 "$1"; }
ended() { ! kill -0 "$1"; }

name=$(basename "$zip" .zip)
make_prefix
saver='C:\Vrillane\'"$name"'\vrillane.scr'
# The README tells how to install the saver and where to choose it.
for text in "right-click vrillane.scr and choose Install" "C:\Windows\System32" \
    "Settings, Personalisation," "Lock screen, Screen saver."; do
    tr -d '\r' <"$package/README.txt" | tr '\n' ' ' | grep -qF "$text" ||
        fail "README.txt does not say $text"
done
copy_helpers vrillane_referenceframe.exe vrillane_previewhost.exe vrillane_monitorcount.exe
own_drive_only
start_x

# Starts the saver with these arguments; saver_pid is its process.
start_saver() {
    wine "$saver" "$@" >>"$work/saver.log" 2>&1 &
    saver_pid=$!
}
# Waits up to the milliseconds for the saver to end with the status.
saver_ends() {
    ms=$1
    status=$2
    what=$3
    from=$(now_ms)
    wait_for_ms "$ms" ended "$saver_pid" || fail "the saver did not end within $ms ms $what"
    say "ended $what after $(($(now_ms) - from)) ms"
    result=0
    wait "$saver_pid" || result=$?
    saver_pid=""
    [ "$result" -eq "$status" ] || fail "the saver ended with status $result $what, not $status"
}
# Starts /s and waits for its window, which must cover the screen.
start_screen_saver() {
    pointer_to 640 512
    start_saver /s
    panel=$(find_window Vrillane 60) || fail "/s showed no window"
    [ "$(place_of "$panel")" = "0 0" ] && [ "$(size_of "$panel")" = "1280 1024" ] ||
        fail "/s's window is at $(place_of "$panel"), $(size_of "$panel"), not over the screen"
}

# --- /s -----------------------------------------------------------------------
registry add 'HKCU\Software\RUD\Options' /v Speed /t REG_SZ /d 0 /f >/dev/null
wine 'C:\checks\vrillane_referenceframe.exe' 'C:\checks\reference.ppm' 2>>"$work/wine.log" ||
    fail "the reference frame could not be drawn"
# The frame comes from the store, so the check has written it; the rest of
# the key is the saver's to leave alone.
registry delete 'HKCU\Software\RUD\Position' /f >/dev/null 2>&1 || true

start_screen_saver
say "/s up after $(($(date +%s) - started)) s"
"$xwindow" frame "$panel" "$checks/reference.ppm" 30000 || fail "/s does not show the renderer's frame at the centre"
first=$saver_pid
start_saver /s
saver_ends 1000 0 "as a second /s"
saver_pid=$first
running "$saver_pid" || fail "a second /s ended the first"
press "$panel" space
saver_ends 1000 0 "after a key press"

start_screen_saver
"$xwindow" frame "$panel" "$checks/reference.ppm" 30000 >/dev/null || fail "the second /s shows no helix"
for position in "641 512" "640 513" "639 511" "640 512"; do
    pointer_to $position
done
stays_false_ms 1500 ended "$saver_pid" || fail "a one-pixel jitter of the mouse ended the saver"
pointer_to 900 700
saver_ends 1000 0 "after a long move of the mouse"

start_screen_saver
click "$panel" 640 512 1
saver_ends 1000 0 "after a click"
say "/s passed"

[ -z "$(registry query 'HKCU\Software\RUD\Position' | grep REG_SZ)" ] || fail "/s wrote the placement"
[ "$(registry query 'HKCU\Software\RUD\Options' | grep -c REG_SZ)" -eq 1 ] ||
    fail "/s wrote options: $(registry query 'HKCU\Software\RUD\Options')"

# --- /p HWND --------------------------------------------------------------------
registry delete 'HKCU\Software\RUD\Options' /v Speed /f >/dev/null
wine 'C:\checks\vrillane_previewhost.exe' >"$work/host.txt" 2>>"$work/wine.log" &
host_pid=$!
wait_for_ms 30000 test -s "$work/host.txt" || fail "the preview host did not start"
preview=$(head -n 1 "$work/host.txt" | tr -d '\r\n')
host=$(find_window "Preview host" 30) || fail "the preview host shows no window"
start_saver /p "$preview"
# Wine shows nothing another process draws in a child window, so the host
# reports what it sees of the saver's: its size, its input, and that it
# follows the preview area when that is made smaller.
host_says() { tr -d '\r' <"$work/host.txt" | grep -qx "$1"; }
wait_for_ms 60000 host_says 'child 152 112 no-input' ||
    fail "/p put no window in the preview area that covers it and takes no input"
wait_for_ms 5000 host_says 'followed 120 90' || fail "/p's window did not follow the preview area's size"
close_window "$host"
wait_for_ms 10000 ended "$host_pid" || fail "the preview host did not end when closed"
host_pid=""
saver_ends 1000 0 "after its window went away"
[ -z "$(registry query 'HKCU\Software\RUD' /s | grep REG_SZ)" ] ||
    fail "/p wrote to the registry: $(registry query 'HKCU\Software\RUD' /s)"

# The settings may close the preview's window at any moment while the saver
# starts, its window inside being made, sized or shown (the moments are
# closest where that happens here): the saver ends each time, with success.
loop_started=$(now_ms)
for moment in 0 50 100 150 200 250 300 350 400 500 700 1000 1500 2000 3000; do
    wine 'C:\checks\vrillane_previewhost.exe' "$moment" >"$work/host.txt" 2>>"$work/wine.log" &
    host_pid=$!
    wait_for_ms 30000 test -s "$work/host.txt" || fail "the preview host did not start"
    start_saver /p "$(head -n 1 "$work/host.txt" | tr -d '\r\n')"
    wait_for_ms 30000 ended "$host_pid" || fail "the preview host did not close itself after $moment ms"
    host_pid=""
    saver_ends 30000 0 "with its window closed $moment ms after it was made"
done
say "closed while it started: $(($(now_ms) - loop_started)) ms for every moment"
say "/p passed"

# --- /c, and no argument --------------------------------------------------------
registry delete 'HKCU\Software\RUD' /f >/dev/null 2>&1 || true
start_saver /c
options=$(find_window Options 60) || fail "/c opened no Options"
find_window Vrillane 1 >/dev/null || fail "/c shows the Options without the helix behind them"
# The middle of the OK button, 81 x 25 pixels at (416, 8).
click "$options" 456 20 1
saver_ends 10000 0 "after OK in its settings"
for key in Sleep Speed ColorA ColorB Option Atom Angle ListIndex LineSpace Degrees DNAWidth NumberOfLines; do
    [ -n "$(value_of 'HKCU\Software\RUD\Options' "$key")" ] || fail "OK in /c kept no Options\\$key"
done

registry delete 'HKCU\Software\RUD' /f >/dev/null 2>&1 || true
start_saver
options=$(find_window Options 60) || fail "no argument opened no Options"
close_window "$options"
saver_ends 10000 0 "after its settings were closed"
# The close box cancels, and a cancel keeps the options too.
for key in Sleep Speed ColorA ColorB Option Atom Angle ListIndex LineSpace Degrees DNAWidth NumberOfLines; do
    [ -n "$(value_of 'HKCU\Software\RUD\Options' "$key")" ] || fail "closing the settings kept no Options\$key"
done
say "/c passed"

# --- The other forms --------------------------------------------------------------
for row in "/a:0" "-A:0" "/x:2" "/p:2" "/p abc:2" "/s extra:2"; do
    arguments=${row%:*}
    status=${row##*:}
    start_saver $arguments
    if [ "$status" -eq 2 ]; then
        box=$(find_window Vrillane 60) || fail "'$arguments' showed no usage"
        press "$box" Return
    fi
    saver_ends 30000 "$status" "for '$arguments', with status $status,"
done

# --- /s on two monitors ------------------------------------------------------------
# One window over each, each with the frame at its centre.
stop_x
# Wine 8 takes its monitors from RandR's outputs with a mode, and of Xorg's
# dummy driver it reports only the first, whatever RandR and Xinerama say:
# the check can only run where Wine shows the program both monitors.
seen_by_wine() {
    wine 'C:\checks\vrillane_monitorcount.exe' 2>>"$work/wine.log" | tr -d '\r'
}
if start_x_two_monitors && { monitors=$(seen_by_wine); [ "$monitors" -ge 2 ] || {
    why="Wine reports $monitors monitor(s) of the X server's two"
    false
}; }; then
    # The options the reference frame was drawn with.
    registry delete 'HKCU\Software\RUD' /f >/dev/null 2>&1 || true
    registry add 'HKCU\Software\RUD\Options' /v Speed /t REG_SZ /d 0 /f >/dev/null
    pointer_to 960 540
    start_saver /s
    wait_for 60 sh -c "[ \$(xdotool search --onlyvisible --name '^Vrillane\$' 2>/dev/null | wc -l) -ge 2 ]" ||
        fail "/s on two monitors showed $(all_windows Vrillane | wc -l) windows, not 2"
    places=""
    for panel in $(all_windows Vrillane); do
        [ "$(size_of "$panel")" = "1920 1080" ] || fail "a window of /s is $(size_of "$panel"), not a monitor's"
        places="$places$(place_of "$panel");"
        "$xwindow" frame "$panel" "$checks/reference.ppm" 30000 >/dev/null ||
            fail "/s's window at $(place_of "$panel") does not show the renderer's frame at its centre"
    done
    case "$places" in
    "0 0;1920 0;" | "1920 0;0 0;") ;;
    *) fail "/s's windows are at $places not one over each monitor" ;;
    esac
    [ "$(all_windows Vrillane | wc -l)" -eq 2 ] || fail "/s on two monitors shows $(all_windows Vrillane | wc -l) windows"
    pointer_to 1500 900
    saver_ends 2000 0 "after a long move of the mouse, on two monitors"
    say "/s on two monitors passed"
else
    say "/s on two monitors SKIPPED: $why"
fi

say "passed in $(($(date +%s) - started)) s"
