# Sourced by the Wine checks of the packaged program (programcheck.sh,
# savercheck.sh): the throw-away Wine prefix and the X server the checks
# run on, waiting for a condition with a deadline, and finding and driving
# the windows Wine draws there. The windows are found and driven with
# xdotool, input through the XTEST extension as a user's comes; only the
# comparison of pixels needs a helper of its own (xwindow.c).
# A script that sources this defines fail() and say(), and sets work (a
# folder of its own, removed at the end), zip (the package) and helpers
# (the folder of the helper programs) before it calls the functions here.

# --- The Wine prefix and the X server ---------------------------------------
server_pid=""
manager_pid=""

# Wine's settings for a prefix of the check's own, in $work/prefix.
wine_environment() {
    export WINEPREFIX="$work/prefix"
    export WINEDEBUG=-all
    # File names and command lines pass between Linux and Wine in UTF-8.
    export LC_ALL=C.UTF-8
    # No Mono or Gecko installer dialogs in the new prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset WINEPATH
}

# Ends Wine, the window manager and the X server, and removes $work: the
# last step of the check's cleanup, after its own processes.
stop_wine_and_x() {
    stop_x
    [ -z "$xorg_configuration" ] || rm -f "$xorg_configuration"
    rm -rf "$work"
}

# Ends Wine's programs, the window manager and the X server.
stop_x() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$manager_pid" ] || kill "$manager_pid" 2>/dev/null || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    manager_pid=""
    server_pid=""
}

# Makes the new prefix and unpacks the package into C:\Vrillane, as a user
# would: program_dir is that folder, package the package's own in it.
make_prefix() {
    say "making a new Wine prefix"
    mkdir -p "$WINEPREFIX"
    cd "$work"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    program_dir="$WINEPREFIX/drive_c/Vrillane"
    mkdir -p "$program_dir"
    (cd "$program_dir" && unzip -q "$zip")
    package="$program_dir/$(basename "$zip" .zip)"
}

# Copies the package's DLLs and the helpers named (from $helpers) into
# C:\checks, where the helpers run apart from the program; checks is that
# folder.
copy_helpers() {
    checks="$WINEPREFIX/drive_c/checks"
    mkdir -p "$checks/platforms"
    cp "$package"/*.dll "$checks/"
    cp "$package"/platforms/*.dll "$checks/platforms/"
    for helper in "$@"; do
        cp "$helpers/$helper" "$checks/"
    done
}

# From here on Wine sees only its own drive: the build machine's files
# (Qt's install folder, the compiler's) are out of reach.
own_drive_only() {
    rm "$WINEPREFIX/dosdevices/z:"
    cd "$WINEPREFIX/drive_c"
}

# Starts an X server of the check's own with a window manager, for Qt's
# Windows platform under Wine to draw on.
start_x() {
    say "starting Xvfb and openbox"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
    server_pid=$!
    wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    openbox --sm-disable >/dev/null 2>&1 &
    manager_pid=$!
    wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
    export QT_QPA_PLATFORM=windows
}

# Starts Xorg with its dummy driver instead, two monitors of 1920 x 1080
# side by side (Xvfb has one whatever RandR is told), with the window
# manager. Xorg takes its configuration only from under /etc/X11: the file
# is the check's own, removed once the server has read it. Fails, with the
# reason in $why, where Xorg, its dummy driver or that folder can't be had.
xorg_configuration=""
start_x_two_monitors() {
    command -v Xorg >/dev/null 2>&1 || { why="Xorg is not installed (xserver-xorg-core)"; return 1; }
    [ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
        { why="the dummy driver is not installed (xserver-xorg-video-dummy)"; return 1; }
    name="vrillane-check-$$.conf"
    xorg_configuration="/etc/X11/$name"
    cat >"$xorg_configuration" 2>/dev/null <<'END' || { why="/etc/X11 can't be written"; xorg_configuration=""; return 1; }
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
END
    cat >>"$xorg_configuration" <<'END'
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 5760 1080
    EndSubSection
EndSection
END
    say "starting Xorg with two dummy monitors, and openbox"
    rm -f "$work/display"
    Xorg -displayfd 5 -config "$name" -noreset -nolisten tcp -logfile /dev/null 5>"$work/display" 2>"$work/xorg.log" &
    server_pid=$!
    wait_for 30 test -s "$work/display" || { why="Xorg did not start: $(tail -n 5 "$work/xorg.log")"; return 1; }
    rm -f "$xorg_configuration"
    xorg_configuration=""
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    xrandr --newmode 1920x1080d 174.00 1920 1968 2000 2080 1080 1083 1093 1111 &&
        xrandr --addmode DUMMY0 1920x1080d && xrandr --addmode DUMMY1 1920x1080d &&
        xrandr --output DUMMY0 --mode 1920x1080d --pos 0x0 --output DUMMY1 --mode 1920x1080d --pos 1920x0 ||
        { why="xrandr could not make the monitors"; return 1; }
    openbox --sm-disable >/dev/null 2>&1 &
    manager_pid=$!
    wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || { why="openbox did not start"; return 1; }
}

# The registry of the prefix, and a REG_SZ value of key $1 named $2.
registry() { wine reg "$@" 2>>"$work/wine.log" | tr -d '\r'; }
value_of() { registry query "$1" /v "$2" | sed -n "s/^[[:space:]]*$2[[:space:]]*REG_SZ[[:space:]]*//p"; }

# --- Waiting, and finding and driving windows --------------------------------
# Polls a command until it succeeds or the seconds pass.
wait_for() {
    seconds=$1
    shift
    deadline=$(($(date +%s) + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The id of the viewable window titled exactly $1 (a regular expression),
# waited for up to $2 seconds. Each look is a search of its own: xdotool
# ends at the first X error, which a window going away in the middle of a
# search gives (Wine makes and drops windows of its own as a program starts).
find_window() {
    deadline=$(($(date +%s) + $2))
    until found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$found" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    echo "$found"
}
is_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_gone() { ! is_shown "$1"; }
# The ids of every viewable window titled exactly $1, one a line.
all_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# The window's top-left corner on the screen.
place_of() {
    place=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^[XY]=//p' | paste -sd ' ' -)
    [ -n "$place" ] || fail "window $1 has no place on the screen"
    echo "$place"
}
# A click of button $4 at ($2, $3) inside window $1.
click() { xdotool mousemove --window "$1" "$2" "$3" click "$4"; }
press() { xdotool windowfocus "$1" key "$2"; }
# Closing as the window's close box does: the window manager asks it to.
close_window() { xdotool windowactivate --sync "$1" key alt+F4; }
# The window's width and height.
size_of() {
    size=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | paste -sd ' ' -)
    [ -n "$size" ] || fail "window $1 has no size"
    echo "$size"
}
# Moves the pointer to ($1, $2) on the screen.
pointer_to() { xdotool mousemove "$1" "$2"; }
