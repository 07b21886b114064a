#!/bin/sh
# Measures the real program as a user feels it: frames shown per second, the
# program's CPU, the X server's CPU and the bytes sent to the display per
# frame, in a private Xvfb (with openbox as window manager).
#
# How to run (from any folder, after building the program and bench/xframecount):
#   cmake -S . -B /tmp/build-measure && cmake --build /tmp/build-measure -j8
#   sh bench/measure-program.sh --build /tmp/build-measure            # 319x403
#   sh bench/measure-program.sh --build /tmp/build-measure --size 2560x1440
#   sh bench/measure-program.sh --build /tmp/build-measure --about    # + About box
#   sh bench/measure-program.sh --build /tmp/build-measure --saver    # vrillane --root
#   sh bench/measure-program.sh --build /tmp/build-measure --all      # all four
#   sh bench/measure-program.sh --build /tmp/build-measure --unseen   # + minimised, covered
#   sh bench/measure-program.sh --build /tmp/build-measure --compositor picom --reference
#   sh bench/measure-program.sh --build /tmp/build-measure --weston   # headless weston, Wayland
#   sh bench/measure-program.sh --build /tmp/build-measure --wayland sway --rounds 3
# Options: --size WxH (client pixels; default the program's own 319x403),
#   --sleep N (Options/Sleep, in ms, written before the start), --seconds S
#   (measuring interval, default 5), --warmup S (default 1), --about, --all,
#   --saver (the screen saver, vrillane --root, on a screen of its own of
#   --size, 1920x1080 by default, without a window manager, measured on the
#   root window), --no-wm (no openbox), --program PATH (another build of the
#   program; the counter still comes from --build), --unseen (the helix
#   window measured again minimised and then wholly covered by another
#   window: fps should be 0 and cpu near 0; with --all, for the first run),
#   --compositor xcompmgr or picom (a compositing manager on the server, picom
#   with its xrender backend; its CPU is compositor_cpu), --reference (the
#   classic collection's helix hack at 319x403 measured after the program on
#   the same server, the line starting with "reference"), --weston (instead
#   of Xvfb: a headless weston drawing with pixman, the program on Qt's
#   wayland platform, then qt-path (bench/vrillane-qtpath: the helix's
#   changed rectangle painted afresh each refresh through Qt's own painting
#   and backing store, what the program's presenter replaces),
#   weston-simple-damage and weston-simple-shm in turn on the same weston;
#   each line gives fps (commits a second, read from
#   weston's protocol log after the CPU interval), cpu, weston_cpu and
#   switches (the client's thread switches a second, all its threads: each
#   answer from weston wakes Qt's two threads reading the display),
#   --wayland weston|sway|mutter|kwin (instead of Xvfb: that compositor
#   headless, 1280x1024, and on it in turns, --rounds N times (default 3),
#   weston-simple-shm (the reference; where it aborts, as on headless sway
#   with pixman, weston-presentation-shm), the program's main window,
#   weston-simple-damage at the output's size (reference_screen), --overlay
#   and --background; sway runs as nobody when this is root, kwin as a copy
#   of kwin_wayland without its file capability, mutter and kwin inside a
#   dbus-run-session of their own).
#
# The --wayland lines, one per client and round, then each round's ratios:
#   round=1 window switches=396.6 cpu=1.75% compositor_cpu=1.05% sum_cpu=2.80% rss_mb=31.9 ...
#   round=1 window ratio switches=5.00 (target 1.2) sum_cpu=1.88 (target 1.1)
#   startup try=1 outputs=2 layer_surfaces=2 first_frames=2 first_frame_ms=22 (each: 22,22)
# switches     thread switches a second of all the client's threads
#              (/proc/PID/task/*/status, voluntary and nonvoluntary): its wake-ups
# cpu, compositor_cpu, sum_cpu  the client's, the compositor's and both
#              together over the interval (schedstat), % of one core
# rss_mb, peak_mb  resident memory at the end (VmRSS) and its peak (VmHWM)
# gl_drivers   OpenGL/EGL drivers mapped (Mesa's, LLVM), "none" when none
# threads      (the window) switches a second by thread name
# committed_2s, shown_2s, shown_share  (weston) the client's commits in 2 s
#              of weston's timeline scope and how many were flushed into a
#              repaint, that is shown
# ratio        against the round's reference: switches and sum_cpu; for the
#              overlay and background also against reference_screen
# startup      (layer-shell compositors) --background started on two
#              outputs under WAYLAND_DEBUG: milliseconds from the start to
#              the first frame callback answered on each layer surface
#
# How to read: a refresh line, then one line per measured window, e.g.
#   refresh_hz=60 (xrandr reports 0.00; the program falls back to 60)
#   program size=319x403 sleep=0 fps=980.8 cpu=61.0% xserver_cpu=43.7% kb_per_frame=502.2 ...
#   about size=384x327 sleep=0 fps=919.2 cpu=69.3% xserver_cpu=26.3% kb_per_frame=324.3 upload=369x225+8+8 ...
#   saver size=1920x1080 sleep=0 fps=60.0 cpu=1.2% xserver_cpu=1.0% kb_per_frame=65.0 upload=... ...
# size         the window's client area (the About picture is the upload rectangle)
# fps          pictures that reached the window per second: the program's
#              PutImage/ShmPutImage requests seen through RECORD, the uploads
#              of one flush counted as one frame
# cpu          utime+stime of the program over the interval, % of one core
# xserver_cpu  the same for Xvfb (includes the small cost of recording)
# kb_per_frame pixels the server copied per frame, KiB (ShmPutImage w*h*4,
#              or the PutImage request length)
# upload       the last uploaded rectangle, WxH+X+Y in the window
# uploads_per_frame, other_window_uploads (uploads to the program's other
#              windows meanwhile), damage_fps (DAMAGE cross-check; can read
#              low under load), counter_cpu (the measuring helper's own CPU)
# xserver_us_per_change, compositor_us_per_change (with --compositor)
#              the server's and the compositing manager's CPU per change of
#              the window's picture (damage_fps), in microseconds: what each
#              shown frame costs them, for comparing clients that change
#              their windows at different rates (the hack shows a few a second)
# The settings live in a fresh temporary folder, never the user's.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
program=""
size=""
sleep_ms=""
seconds=5
warmup=1
about=0
saver=0
all=0
use_wm=1
unseen=0
compositor=""
reference=0
weston_run=0
wayland=""
rounds=3

die() {
    echo "measure-program: $*" >&2
    exit 1
}

# Dies with the end of a log, as the temporary folder goes with the script.
die_log() {
    log=$1
    shift
    tail -n 20 "$log" >&2 2>/dev/null || true
    die "$@"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --build) [ $# -ge 2 ] || die "--build needs a folder"; build=$2; shift 2 ;;
        --program) [ $# -ge 2 ] || die "--program needs a path"; program=$2; shift 2 ;;
        --size) [ $# -ge 2 ] || die "--size needs WxH"; size=$2; shift 2 ;;
        --sleep) [ $# -ge 2 ] || die "--sleep needs a number"; sleep_ms=$2; shift 2 ;;
        --seconds) [ $# -ge 2 ] || die "--seconds needs a number"; seconds=$2; shift 2 ;;
        --warmup) [ $# -ge 2 ] || die "--warmup needs a number"; warmup=$2; shift 2 ;;
        --about) about=1; shift ;;
        --saver) saver=1; shift ;;
        --all) all=1; shift ;;
        --no-wm) use_wm=0; shift ;;
        --unseen) unseen=1; shift ;;
        --compositor) [ $# -ge 2 ] || die "--compositor needs xcompmgr or picom"; compositor=$2; shift 2 ;;
        --reference) reference=1; shift ;;
        --weston) weston_run=1; shift ;;
        --wayland) [ $# -ge 2 ] || die "--wayland needs weston, sway, mutter or kwin"; wayland=$2; shift 2 ;;
        --rounds) [ $# -ge 2 ] || die "--rounds needs a number"; rounds=$2; shift 2 ;;
        -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0"; exit 0 ;;
        *) die "unknown option $1 (try --help)" ;;
    esac
done

case "$size" in
    ""|[0-9]*x[0-9]*) ;;
    *) die "--size wants WIDTHxHEIGHT in pixels, e.g. 2560x1440" ;;
esac
case "$sleep_ms" in
    ""|*[!0-9]*) [ -z "$sleep_ms" ] || die "--sleep wants a whole number of milliseconds" ;;
esac

case "$compositor" in
    ""|xcompmgr|picom) ;;
    *) die "--compositor wants xcompmgr or picom" ;;
esac
case "$wayland" in
    ""|weston|sway|mutter|kwin) ;;
    *) die "--wayland wants weston, sway, mutter or kwin" ;;
esac
case "$rounds" in
    ""|*[!0-9]*|0) die "--rounds wants a whole number above 0" ;;
esac

[ -n "$program" ] || program="$build/app/vrillane"
counter="$build/bench/xframecount"
helix_hack=/usr/libexec/xscreensaver/helix
[ -x "$program" ] || die "no program at $program (build it, or give --build DIR)"
need() {
    command -v "$1" >/dev/null 2>&1 || die "$1 is missing (Debian package $2)"
}
if [ -n "$wayland" ]; then
    wayland_only=1
else
    wayland_only=0
    [ -x "$counter" ] || die "no $counter (needs libxtst-dev and libxdamage-dev at configure time)"
fi
if [ "$wayland_only" -eq 0 ]; then
need Xvfb xvfb
need xdotool xdotool
need xwininfo x11-utils
need xprop x11-utils
need xrandr x11-xserver-utils
[ "$use_wm" -eq 0 ] || need openbox openbox

[ -z "$compositor" ] || need "$compositor" "$compositor"
[ "$reference" -eq 0 ] || [ -x "$helix_hack" ] || die "no $helix_hack (Debian package xscreensaver-data-extra)"
fi

tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
program_pid=""
compositor_pid=""

stop() {
    # Only the processes this script started, by their ids; a compositor
    # before the session bus run that started it.
    for pid in $program_pid $compositor_pid $wm_pid $xvfb_pid ${weston_pid:-} ${wl_pid:-} ${wl_session_pid:-}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $program_pid $compositor_pid $wm_pid $xvfb_pid ${weston_pid:-} ${wl_session_pid:-}; do
        wait "$pid" 2>/dev/null || true
    done
    program_pid=""; compositor_pid=""; wm_pid=""; xvfb_pid=""; wl_pid=""; wl_session_pid=""
}
trap 'stop; rm -rf "$tmp" ${wl_runtime:+"$wl_runtime"}' EXIT
trap 'exit 130' INT TERM

# Polls a condition (a shell command) every 0.1 s for at most $1 seconds.
wait_until() {
    limit=$(( $1 * 10 ))
    shift
    tries=0
    while ! "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt "$limit" ] || return 1
        if [ -n "$program_pid" ] && ! kill -0 "$program_pid" 2>/dev/null; then
            die_log "$tmp/program.log" "the program exited early"
        fi
        sleep 0.1
    done
}

# The id of the viewable window with exactly this title, if there is one.
find_window() {
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$found" ]
}

window_gone() {
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

display_ready() {
    [ -s "$tmp/display" ]
}

client_size() {
    xwininfo -id "$1" | sed -n 's/^ *Width: *\([0-9]*\).*/\1/p;s/^ *Height: *\([0-9]*\).*/x\1/p' | tr -d '\n'
}

value() {
    printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}

# One measurement of window $2, printed as a line starting with $1; more
# arguments go to the counter.
measure() {
    label=$1 window=$2
    shift 2
    result=$("$counter" --window "$window" --program-pid "$program_pid" --server-pid "$xvfb_pid" \
        --other-pid "${compositor_pid:-0}" --warmup "$warmup" --seconds "$seconds" "$@") || die "xframecount failed"
    frames=$(value frames "$result")
    wall=$(value seconds "$result")
    # CPU per change the server saw in the window, for clients that change
    # it at different rates.
    per_change() {
        awk -v c="$1" -v d="$(value damage_events "$result")" -v s="$wall" \
            'BEGIN { if (d > 0) printf "%.0f", c / 100 * 1e6 / (d / s); else printf "-" }'
    }
    xserver_cpu=$(value xserver_cpu "$result")
    with_compositor=""
    if [ -n "$compositor_pid" ]; then
        compositor_cpu=$(value other_cpu "$result")
        with_compositor=" compositor=$compositor compositor_cpu=${compositor_cpu}%"
        with_compositor="$with_compositor xserver_us_per_change=$(per_change "$xserver_cpu")"
        with_compositor="$with_compositor compositor_us_per_change=$(per_change "$compositor_cpu")"
    fi
    uploads=$(value uploads "$result")
    per_frame=$(awk -v u="$uploads" -v f="$frames" 'BEGIN { printf "%.2f", (f > 0 ? u / f : 0) }')
    damage_fps=$(awk -v d="$(value damage_events "$result")" -v s="$wall" 'BEGIN { printf "%.1f", d / s }')
    echo "$label size=$(client_size "$window") sleep=${sleep_ms:-0} fps=$(value fps "$result")" \
        "cpu=$(value program_cpu "$result")% xserver_cpu=${xserver_cpu}%" \
        "kb_per_frame=$(value kb_per_frame "$result") upload=$(value last_upload "$result")" \
        "uploads_per_frame=$per_frame other_window_uploads=$(value other_drawable_uploads "$result")" \
        "damage_fps=$damage_fps counter_cpu=$(value self_cpu "$result")% rss_mb=$(rss_mb "$program_pid") peak_mb=$(peak_mb "$program_pid") gl_drivers=$(gl_drivers "$program_pid")$with_compositor"
}

# One run: a fresh server, settings folder and program; $1 the client size
# ("" for the program's own), $2 1 to measure the About box as well.
run() {
    want_size=$1 with_about=$2
    rm -rf "${tmp:?}/home" "${tmp:?}/display"
    mkdir -p "$tmp/home/config"

    # The settings store, written before the start: INI in $XDG_CONFIG_HOME/RUD.conf.
    conf="$tmp/home/config/RUD.conf"
    : > "$conf"
    if [ -n "$sleep_ms" ]; then
        printf '[Options]\nSleep=%s\n\n' "$sleep_ms" >> "$conf"
    fi
    if [ -n "$want_size" ]; then
        # Twips, 15 per pixel, plus the fixed 105 x 510 twips frame.
        w=${want_size%x*} h=${want_size#*x}
        printf '[Position]\nX=0\nY=0\nWidth=%s\nHeight=%s\nWindowState=0\n' \
            $((w * 15 + 105)) $((h * 15 + 510)) >> "$conf"
    fi

    # A screen larger than the largest window measured; -displayfd picks a free display.
    Xvfb -displayfd 1 -screen 0 2880x1800x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    wait_until 10 display_ready || die_log "$tmp/xvfb.log" "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$tmp/display")
    export DISPLAY

    if [ "$all_refresh_printed" -eq 0 ]; then
        # Xvfb's RandR mode has no timings (rate 0.00); Qt then keeps its 60 Hz default.
        rate=$(xrandr --current 2>/dev/null | sed -n 's/.* \([0-9.]*\)\*.*/\1/p' | head -n 1)
        case "$rate" in
            ""|0|0.0|0.00) echo "refresh_hz=60 (xrandr reports ${rate:-none}; the program falls back to 60)" ;;
            *) echo "refresh_hz=$rate" ;;
        esac
        all_refresh_printed=1
    fi

    if [ "$use_wm" -eq 1 ]; then
        HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" openbox >"$tmp/openbox.log" 2>&1 &
        wm_pid=$!
        # openbox sets the root's _NET_SUPPORTING_WM_CHECK once it manages the screen.
        wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
            die_log "$tmp/openbox.log" "openbox did not start"
    fi

    case "$compositor" in
        xcompmgr) xcompmgr >"$tmp/compositor.log" 2>&1 & compositor_pid=$! ;;
        # Its plain xrender backend, no shadows or fading: no settings file.
        picom) picom --backend xrender --config /dev/null >"$tmp/compositor.log" 2>&1 & compositor_pid=$! ;;
    esac
    if [ -n "$compositor" ]; then
        # Given a second to take over the screen; still running, it has.
        sleep 1
        kill -0 "$compositor_pid" 2>/dev/null || die_log "$tmp/compositor.log" "$compositor did not start"
    fi

    env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home" \
        QT_QPA_PLATFORM=xcb "$program" >"$tmp/program.log" 2>&1 &
    program_pid=$!
    wait_until 20 find_window '^Vrillane$' || die_log "$tmp/program.log" "no viewable Vrillane window within 20 s"
    helix=$found
    size_now=$(client_size "$helix")
    if [ -n "$want_size" ] && [ "$size_now" != "$want_size" ]; then
        echo "measure-program: note: asked for $want_size, the window is $size_now" >&2
    fi
    measure program "$helix"

    if [ "$unseen" -eq 1 ] && [ "$use_wm" -eq 1 ]; then
        xdotool windowminimize "$helix"
        wait_until 10 sh -c "xwininfo -id $helix | grep -q IsUnMapped" || die "the window was not minimised"
        measure minimised "$helix"
        xdotool windowactivate "$helix"
        wait_until 10 sh -c "xwininfo -id $helix | grep -q IsViewable" || die "the window did not come back"
        measure covered "$helix" --cover
    fi

    if [ "$with_about" -eq 1 ]; then
        # Right click on the helix opens Options; its About button sits at
        # client pixels x 416..497, y 40..65 (6240, 600, 1215 x 375 twips).
        xdotool mousemove --window "$helix" 160 200 click 3
        wait_until 10 find_window '^Options$' || die "no Options window after the right click"
        options=$found
        xdotool mousemove --window "$options" 456 52 click 1
        wait_until 10 find_window '^About\.\.\.$' || die "no About... window after clicking About"
        about_box=$found
        measure about "$about_box"
        if [ "$use_wm" -eq 1 ]; then
            xdotool windowactivate --sync "$about_box" key Escape
        else
            xdotool windowfocus --sync "$about_box" key Escape
        fi
        wait_until 10 window_gone '^About\.\.\.$' || echo "measure-program: note: Escape did not close the About box" >&2
    fi

    if [ "$reference" -eq 1 ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        "$helix_hack" -geometry 319x403 >"$tmp/program.log" 2>&1 &
        program_pid=$!
        wait_until 20 find_window '^Helix' || die_log "$tmp/program.log" "no viewable helix hack window within 20 s"
        measure reference "$found"
    fi
    stop
}

# The screen saver as a daemon starts it: on the root window of a screen of
# $1 (1920x1080 when empty), no window manager, the options from a fresh store.
run_saver() {
    rm -rf "${tmp:?}/home" "${tmp:?}/display"
    mkdir -p "$tmp/home/config"
    conf="$tmp/home/config/RUD.conf"
    : > "$conf"
    if [ -n "$sleep_ms" ]; then
        printf '[Options]\nSleep=%s\n' "$sleep_ms" >> "$conf"
    fi
    Xvfb -displayfd 1 -screen 0 "${1:-1920x1080}x24" -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    wait_until 10 display_ready || die_log "$tmp/xvfb.log" "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$tmp/display")
    export DISPLAY
    root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$root" ] || die "no root window id"
    env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home" \
        "$program" --root >"$tmp/program.log" 2>&1 &
    program_pid=$!
    # It starts within the counter's warm-up.
    # The server owns the root window: every client's uploads to it count,
    # and the saver is the only client drawing there.
    measure saver "$root" --any-client
    kill -0 "$program_pid" 2>/dev/null || die_log "$tmp/program.log" "the saver exited early"
    stop
}


# Resident memory of a process now, in MB (VmRSS).
rss_mb() {
    awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0
}

# The OpenGL or EGL drivers a process has mapped (Mesa's EGL, its DRI and
# gallium drivers, LLVM), or "none". libglvnd's libEGL, libGLX and
# libOpenGL are Qt's libraries' own dependencies and load no driver.
gl_drivers() {
    found=$(awk '{ print $6 }' "/proc/$1/maps" 2>/dev/null |
        grep -E 'libEGL_|_dri\.so|libgallium|libLLVM|libglapi|swrast' | sed 's|.*/||' | sort -u | tr '\n' ',' | sed 's/,$//')
    echo "${found:-none}"
}

# The most it has been resident so far, in MB (VmHWM).
peak_mb() {
    awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0
}

# CPU ticks (utime + stime) of a process so far.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# CPU time of a process's threads so far, in nanoseconds (schedstat: finer
# than the clock ticks of cpu_ticks).
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'
}

# Thread switches of a process so far, all its threads.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# One measurement of the Wayland client $2, printed as a line starting with
# $1: its CPU and weston's over the interval, then its commits a second,
# counted in weston's protocol log (which costs weston, so after the CPU).
measure_wayland() {
    label=$1 client_pid=$2
    sleep "$warmup"
    client_before=$(cpu_ticks "$client_pid") weston_before=$(cpu_ticks "$weston_pid")
    switches_before=$(switches "$client_pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    client_after=$(cpu_ticks "$client_pid") weston_after=$(cpu_ticks "$weston_pid")
    switches_after=$(switches "$client_pid")
    end=$(date +%s.%N)
    kill -0 "$client_pid" 2>/dev/null || die_log "$tmp/program.log" "$label exited early"
    commits=$(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=vrillane-measure timeout 2 weston-debug proto 2>/dev/null |
        sed -n 's/.*client \(0x[0-9a-f]*\) rq wl_surface@[0-9]*\.commit().*/\1/p' | sort | uniq -c | sort -rn |
        awk 'NR == 1 { print $1 }') || true
    awk -v l="$label" -v c=$((client_after - client_before)) -v w=$((weston_after - weston_before)) \
        -v s="$start" -v e="$end" -v hz="$(getconf CLK_TCK)" -v n="${commits:-0}" \
        -v t=$((switches_after - switches_before)) 'BEGIN {
            d = e - s
            printf "%s fps=%.1f cpu=%.1f%% weston_cpu=%.1f%% switches=%.0f\n", l, n / 2, 100 * c / hz / d,
                100 * w / hz / d, t / d
        }'
}

# The Wayland run: one headless weston, the program and each reference
# client in turn on it.
run_weston() {
    need weston weston
    need weston-debug weston
    runtime="$tmp/runtime"
    mkdir -p "$runtime" "$tmp/home/config"
    chmod 700 "$runtime"
    : > "$tmp/home/config/RUD.conf"
    [ -z "$sleep_ms" ] || printf '[Options]\nSleep=%s\n' "$sleep_ms" > "$tmp/home/config/RUD.conf"
    XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --socket=vrillane-measure \
        --width=1280 --height=1024 --idle-time=0 --debug --log="$tmp/weston.log" >/dev/null 2>&1 &
    weston_pid=$!
    wait_until 10 test -S "$runtime/vrillane-measure" || die_log "$tmp/weston.log" "weston did not start"
    for client in program qt-path weston-simple-damage weston-simple-shm; do
        case $client in
            program) executable=$program ;;
            qt-path) executable="$build/bench/vrillane-qtpath" ;;
            *) executable="" ;;
        esac
        if [ -n "$executable" ]; then
            [ -x "$executable" ] || die "$executable not found: build the project first"
            env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$runtime" \
                WAYLAND_DISPLAY=vrillane-measure QT_QPA_PLATFORM=wayland "$executable" >"$tmp/program.log" 2>&1 &
        else
            need "$client" weston
            env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=vrillane-measure "$client" >"$tmp/program.log" 2>&1 &
        fi
        program_pid=$!
        # A second to start and show its window, then the warm-up.
        sleep 1
        measure_wayland "$client" "$program_pid"
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
    done
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
}

# Thread switches a second of a process's threads by name over $2 seconds,
# as name=N,name=N (threads of the same name added).
switches_by_thread() {
    for task in /proc/"$1"/task/*; do
        printf '%s %s\n' "$(tr ' ' _ < "$task/comm")" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$task/status")"
    done 2>/dev/null > "$tmp/threads.before"
    sleep "$2"
    for task in /proc/"$1"/task/*; do
        printf '%s %s\n' "$(tr ' ' _ < "$task/comm")" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$task/status")"
    done 2>/dev/null > "$tmp/threads.after"
    awk -v s="$2" 'NR == FNR { before[$1] += $2; next } { after[$1] += $2 }
        END { sep = ""; for (t in after) { printf "%s%s=%.0f", sep, t, (after[t] - before[t]) / s; sep = "," } }' \
        "$tmp/threads.before" "$tmp/threads.after"
}

# The compositor's own socket and runtime folder, as a client sees them.
wl_client() {
    env XDG_RUNTIME_DIR="$wl_runtime" WAYLAND_DISPLAY="$wl_socket" "$@"
}

# Starts the headless compositor $wayland with $1 outputs: sets wl_pid (the
# compositor, whose CPU counts), wl_session_pid (the session bus run
# around mutter and kwin), wl_runtime, wl_socket and wl_layer (1 where it
# offers the layer shell).
wl_start() {
    outputs=${1:-1}
    # A folder of its own beside the script's: sway's user must reach it.
    [ -z "${wl_runtime:-}" ] || rm -rf "$wl_runtime"
    wl_runtime=$(mktemp -d)
    chmod 700 "$wl_runtime"
    wl_socket=vrillane-measure
    wl_layer=0
    wl_session_pid=""
    case $wayland in
        weston)
            need weston weston
            need weston-debug weston
            # --debug lets weston-debug read its timeline afterwards.
            XDG_RUNTIME_DIR="$wl_runtime" weston --backend=headless-backend.so --use-pixman --socket="$wl_socket" \
                --width=1280 --height=1024 --idle-time=0 --debug --log="$tmp/compositor.log" >/dev/null 2>&1 &
            wl_pid=$!
            ;;
        sway)
            need sway sway
            need swaymsg sway
            need setpriv util-linux
            # sway refuses root: as nobody when this is root, in a runtime
            # folder of its own (root reaches its socket all the same).
            printf 'output HEADLESS-1 mode 1280x1024\nxwayland disable\n' > "$wl_runtime/sway.conf"
            chmod 644 "$wl_runtime/sway.conf"
            as_user=""
            if [ "$(id -u)" -eq 0 ]; then
                chown nobody "$wl_runtime"
                as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
            fi
            env -i PATH="$PATH" HOME="$wl_runtime" XDG_RUNTIME_DIR="$wl_runtime" WLR_BACKENDS=headless \
                WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman SWAYSOCK="$wl_runtime/sway-ipc.sock" \
                $as_user sway -c "$wl_runtime/sway.conf" >"$tmp/compositor.log" 2>&1 &
            wl_pid=$!
            wl_layer=1
            ;;
        mutter)
            need mutter mutter
            need dbus-run-session dbus-bin
            env -i PATH="$PATH" HOME="$wl_runtime" XDG_RUNTIME_DIR="$wl_runtime" \
                dbus-run-session -- mutter --headless --wayland --no-x11 --wayland-display="$wl_socket" \
                --virtual-monitor 1280x1024 >"$tmp/compositor.log" 2>&1 &
            wl_session_pid=$!
            ;;
        kwin)
            need kwin_wayland kwin-wayland
            need dbus-run-session dbus-bin
            # Its file capability is refused in a container: a copy without it.
            [ -x "$tmp/kwin_wayland" ] || cp "$(command -v kwin_wayland)" "$tmp/kwin_wayland"
            env -i PATH="$PATH" HOME="$wl_runtime" XDG_RUNTIME_DIR="$wl_runtime" \
                dbus-run-session -- "$tmp/kwin_wayland" --virtual --no-lockscreen --socket "$wl_socket" \
                --width 1280 --height 1024 --output-count "$outputs" >"$tmp/compositor.log" 2>&1 &
            wl_session_pid=$!
            wl_layer=1
            ;;
    esac
    if [ -n "$wl_session_pid" ]; then
        wait_until 20 sh -c "pgrep -P $wl_session_pid -f '(mutter|kwin_wayland)' >/dev/null" ||
            die_log "$tmp/compositor.log" "$wayland did not start"
        wl_pid=$(pgrep -P "$wl_session_pid" -f '(mutter|kwin_wayland)' | head -n 1)
    fi
    if [ "$wayland" = sway ]; then
        wait_until 20 sh -c "ls '$wl_runtime' | grep -q '^wayland-[0-9]*\$'" ||
            die_log "$tmp/compositor.log" "sway did not start"
        wl_socket=$(ls "$wl_runtime" | grep '^wayland-[0-9]*$' | head -n 1)
        wait_until 10 test -S "$wl_runtime/sway-ipc.sock" || die_log "$tmp/compositor.log" "sway has no IPC socket"
        n=1
        while [ "$n" -lt "$outputs" ]; do
            SWAYSOCK="$wl_runtime/sway-ipc.sock" swaymsg create_output >/dev/null || die "swaymsg create_output failed"
            n=$((n + 1))
        done
    else
        wait_until 20 test -S "$wl_runtime/$wl_socket" || die_log "$tmp/compositor.log" "$wayland did not start"
    fi
    # Its first frames and start-up work out of the way.
    sleep 2
}

wl_stop() {
    for pid in $wl_pid $wl_session_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $wl_pid $wl_session_pid; do
        wait "$pid" 2>/dev/null || true
    done
    # mutter and kwin are the session run's children, not this shell's.
    [ -z "$wl_pid" ] || wait_until 10 sh -c "! kill -0 $wl_pid 2>/dev/null" || true
    wl_pid=""
    wl_session_pid=""
}

# Starts client $1 (reference, window, overlay, background or a weston
# demo client's name) on the compositor; sets program_pid.
wl_start_client() {
    case $1 in
        window|overlay|background)
            mode=""
            [ "$1" = window ] || mode="--$1"
            env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$wl_runtime" \
                WAYLAND_DISPLAY="$wl_socket" QT_QPA_PLATFORM=wayland "$program" $mode >"$tmp/program.log" 2>&1 &
            ;;
        reference_screen)
            # The compositor's cost grows with a surface's size, not only
            # its damage: a reference as large as the output for the
            # overlay and the background, its damage small too.
            need weston-simple-damage weston
            env XDG_RUNTIME_DIR="$wl_runtime" WAYLAND_DISPLAY="$wl_socket" weston-simple-damage \
                --width=1280 --height=1024 >"$tmp/program.log" 2>&1 &
            ;;
        *)
            need "$1" weston
            env XDG_RUNTIME_DIR="$wl_runtime" WAYLAND_DISPLAY="$wl_socket" "$1" >"$tmp/program.log" 2>&1 &
            ;;
    esac
    program_pid=$!
}

wl_stop_client() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

# weston's timeline for 2 s: the commits of the surfaces whose
# description matches $1 (and of their sub-surfaces), and how many of them
# were flushed into a repaint, that is shown; printed as "commits shown".
weston_frames_shown() {
    wl_client timeout 2 weston-debug timeline >"$tmp/timeline.json" 2>/dev/null || true
    awk -v want="$1" '
        /"type":"weston_surface"/ {
            id = $0; sub(/.*"id":/, "", id); sub(/,.*/, "", id)
            desc = $0; sub(/.*"desc":"/, "", desc); sub(/".*/, "", desc)
            mine[id] = desc ~ want
            if ($0 ~ /"main_surface":/) {
                main = $0; sub(/.*"main_surface":/, "", main); sub(/[ }].*/, "", main)
                mine[id] = mine[main]
            }
        }
        /"N":"core_commit_damage"/ || /"N":"core_flush_damage"/ {
            ws = $0; sub(/.*"ws":/, "", ws); sub(/[ ,}].*/, "", ws)
            if (!mine[ws]) next
            if ($0 ~ /commit_damage/) commits++; else shown++
        }
        END { printf "%d %d\n", commits, shown }' "$tmp/timeline.json"
}

# One measurement of the running client $1 (its label): its thread
# switches a second, its CPU and the compositor's, its resident memory;
# on weston also the frames it committed and how many were shown.
wl_measure() {
    label=$1
    sleep "$warmup"
    kill -0 "$program_pid" 2>/dev/null || { wl_result=""; return 1; }
    client_before=$(cpu_ns "$program_pid") compositor_before=$(cpu_ns "$wl_pid")
    switches_before=$(switches "$program_pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    client_after=$(cpu_ns "$program_pid") compositor_after=$(cpu_ns "$wl_pid")
    switches_after=$(switches "$program_pid")
    end=$(date +%s.%N)
    kill -0 "$program_pid" 2>/dev/null || { wl_result=""; return 1; }
    rss=$(rss_mb "$program_pid")
    wl_result=$(awk -v c0="$client_before" -v c1="$client_after" -v w0="$compositor_before" -v w1="$compositor_after" \
        -v s="$start" -v e="$end" -v t=$((switches_after - switches_before)) 'BEGIN {
            d = e - s; c = (c1 - c0) / 1e9; w = (w1 - w0) / 1e9
            printf "switches=%.1f cpu=%.2f%% compositor_cpu=%.2f%% sum_cpu=%.2f%%", t / d, 100 * c / d,
                100 * w / d, 100 * (c + w) / d
        }')
    wl_result="$wl_result rss_mb=$rss peak_mb=$(peak_mb "$program_pid") gl_drivers=$(gl_drivers "$program_pid")"
    if [ "$label" = window ]; then
        wl_result="$wl_result threads=$(switches_by_thread "$program_pid" 2)"
    fi
    if [ "$wayland" = weston ]; then
        case $label in
            reference) pattern=simple-shm ;;
            reference_screen) pattern=simple-damage ;;
            *) pattern=Vrillane ;;
        esac
        set -- $(weston_frames_shown "$pattern")
        wl_result="$wl_result committed_2s=$1 shown_2s=$2 shown_share=$(awk -v c="$1" -v s="$2" \
            'BEGIN { if (c > 0) printf "%.3f", s / c; else printf "-" }')"
    fi
}

# The figure named $1 in a line of wl_measure's.
wl_value() {
    printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p" | tr -d '%'
}

# The first frame of --background on every output, with $1 outputs: from
# the client's own protocol log (WAYLAND_DEBUG, whose times are the wall
# clock's microseconds modulo 2^32, in milliseconds), the time from the start to the first
# frame callback answered on each layer surface, that is its first frame
# drawn by the compositor. Logging slows the program a little: an upper bound.
wl_startup() {
    started=$(date +%s%N)
    env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$wl_runtime" \
        WAYLAND_DISPLAY="$wl_socket" WAYLAND_DEBUG=client "$program" --background >/dev/null 2>"$tmp/startup.log" &
    program_pid=$!
    sleep 3
    wl_stop_client
    awk -v started="$started" -v outputs="$1" '
        BEGIN { t0 = started / 1000; t0 = (t0 - int(t0 / 4294967296) * 4294967296) / 1000 }
        function ms() {
            t = $0; sub(/\].*/, "", t); sub(/^[^[]*\[ */, "", t); d = t - t0
            if (d < -2147483.648) d += 4294967.296
            return d
        }
        /get_layer_surface\(/ { s = $0; sub(/.*get_layer_surface\(new id [^,]*, /, "", s); sub(/,.*/, "", s); layer[s] = 1; n++ }
        /-> wl_surface@[0-9]*\.frame\(new id wl_callback@/ {
            s = $0; sub(/.*-> /, "", s); sub(/\.frame.*/, "", s)
            cb = $0; sub(/.*new id /, "", cb); sub(/\).*/, "", cb)
            owner[cb] = s
        }
        / wl_callback@[0-9]*\.done\(/ {
            cb = $0; sub(/.*\] /, "", cb); sub(/\.done.*/, "", cb)
            s = owner[cb]
            if (s != "" && layer[s] && !(s in first)) { first[s] = ms(); shown++ }
            delete owner[cb]
        }
        END {
            worst = -1; list = ""
            for (s in first) {
                if (first[s] > worst) worst = first[s]
                if (list != "") list = list ","
                list = list sprintf("%.0f", first[s])
            }
            printf "outputs=%d layer_surfaces=%d first_frames=%d first_frame_ms=%s (each: %s)\n", outputs, n, shown,
                worst < 0 ? "-" : sprintf("%.0f", worst), list
        }' "$tmp/startup.log"
}

# The Wayland run: a headless $wayland, and on it, $rounds times in turns,
# weston-simple-shm (the reference), the program's window, --overlay and
# --background; each round's ratios to the reference; then the start-up of
# --background on two outputs.
run_wayland() {
    mkdir -p "$tmp/home/config"
    : > "$tmp/home/config/RUD.conf"
    [ -z "$sleep_ms" ] || printf '[Options]\nSleep=%s\n' "$sleep_ms" > "$tmp/home/config/RUD.conf"
    wl_start 1
    echo "compositor=$wayland layer_shell=$wl_layer rounds=$rounds seconds=$seconds"
    reference=weston-simple-shm
    round=1
    while [ "$round" -le "$rounds" ]; do
        ref_line=""
        screen_line=""
        for client in reference window reference_screen overlay background; do
            case $client in
                reference) wl_start_client "$reference" ;;
                *) wl_start_client "$client" ;;
            esac
            sleep 1
            if ! wl_measure "$client"; then
                status=0
                wait "$program_pid" 2>/dev/null || status=$?
                program_pid=""
                if [ "$client" = reference_screen ]; then
                    echo "reference_screen: weston-simple-damage at the output's size ended, status $status:" \
                        "$(head -c 200 "$tmp/program.log" | tr '\n' ' ')"
                    continue
                elif [ "$client" = reference ] && [ "$reference" = weston-simple-shm ]; then
                    echo "reference: weston-simple-shm ended, status $status: $(head -c 200 "$tmp/program.log" | tr '\n' ' ')"
                    echo "reference: weston-presentation-shm instead (its buffers are reused on release)"
                    reference=weston-presentation-shm
                    wl_start_client "$reference"
                    sleep 1
                    wl_measure reference || die_log "$tmp/program.log" "weston-presentation-shm ended early too"
                else
                    echo "$client: ended, status $status: $(head -c 200 "$tmp/program.log" | tr '\n' ' ')"
                    continue
                fi
            fi
            wl_stop_client
            echo "round=$round $client $wl_result"
            if [ "$client" = reference ]; then
                ref_line=$wl_result
            elif [ "$client" = reference_screen ]; then
                screen_line=$wl_result
            elif [ -n "$ref_line" ]; then
                awk -v r="$round" -v c="$client" -v s="$(wl_value switches "$wl_result")" -v rs="$(wl_value switches "$ref_line")" \
                    -v u="$(wl_value sum_cpu "$wl_result")" -v ru="$(wl_value sum_cpu "$ref_line")" 'BEGIN {
                        printf "round=%d %s ratio switches=%.2f (target 1.2) sum_cpu=%.2f (target 1.1)\n", r, c,
                            (rs > 0 ? s / rs : 0), (ru > 0 ? u / ru : 0)
                    }'
                if [ -n "$screen_line" ] && [ "$client" != window ]; then
                    awk -v r="$round" -v c="$client" -v u="$(wl_value sum_cpu "$wl_result")" \
                        -v ru="$(wl_value sum_cpu "$screen_line")" 'BEGIN {
                            printf "round=%d %s ratio_to_reference_screen sum_cpu=%.2f\n", r, c, (ru > 0 ? u / ru : 0)
                        }'
                fi
            fi
        done
        round=$((round + 1))
    done
    if [ "$wl_layer" -eq 1 ]; then
        # Start-up on two outputs: kwin makes its outputs at its own start.
        if [ "$wayland" = kwin ]; then
            wl_stop
            wl_start 2
        else
            SWAYSOCK="$wl_runtime/sway-ipc.sock" swaymsg create_output >/dev/null || die "swaymsg create_output failed"
            sleep 1
        fi
        for try in 1 2 3; do
            echo "startup try=$try $(wl_startup 2)"
        done
    fi
    wl_stop
}

weston_pid=""
all_refresh_printed=0
if [ "$weston_run" -eq 1 ]; then
    run_weston
    exit 0
fi
if [ -n "$wayland" ]; then
    run_wayland
    exit 0
fi
if [ "$all" -eq 1 ]; then
    run "" 1
    run 2560x1440 0
    run_saver
elif [ "$saver" -eq 1 ]; then
    run_saver "$size"
else
    run "$size" "$about"
fi
