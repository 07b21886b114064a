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
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$manager_pid" ] || kill "$manager_pid" 2>/dev/null || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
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
