# Sourced by the Wine checks of the packaged program (programcheck.sh,
# savercheck.sh): waiting for a condition with a deadline, and finding and
# driving the windows on the X server Wine draws on. The windows are found
# and driven with xdotool, input through the XTEST extension as a user's
# comes; only the comparison of pixels needs a helper of its own (xwindow.c).
# A script that sources this defines fail().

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
