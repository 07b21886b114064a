#!/bin/sh
# Installs what building, running and testing Vrillane needs on Debian or
# Ubuntu, skipping what is already there. Uses sudo when not run as root.
set -eu

# Build and run (with the X client library's shared-memory extension, which
# puts frames straight into the window); tests and benchmarks (Xvfb, openbox
# and the X tools drive and watch the real window; locales gives the tests a
# decimal-comma locale); the desktop files' validators and the Debian
# package; the Windows cross build and Wine; xmllint checks the screen
# saver's settings description; the classic screen-saver collection's
# daemon, which a test lets start the saver; frames straight onto a Wayland
# compositor (the Wayland client library, and Qt's platform interface, whose
# headers are private in Qt 6.4, for the window's surface); Qt's Wayland
# platform and a headless weston for the tests and benchmarks on Wayland; the
# compositing managers, and the reference clients the program benchmark
# measures beside the program (weston's demo clients come with weston).
packages="cmake make ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-shm0-dev libx11-dev fonts-liberation
libgtest-dev googletest libbenchmark-dev xvfb xdotool openbox x11-utils x11-xserver-utils
libxtst-dev libxdamage-dev locales
desktop-file-utils appstream mandoc lintian dpkg-dev
g++-mingw-w64-x86-64-posix wine wine64 unzip
libxml2-utils
xscreensaver
libwayland-dev qt6-base-private-dev
qt6-wayland weston
picom xcompmgr xscreensaver-data-extra"
# The screen reader's view of the real program (tests/tst_atspi): a private
# D-Bus session, the AT-SPI bus and registry, and Python's AT-SPI bindings
# to walk the accessible tree.
packages="$packages dbus at-spi2-core python3-gi gir1.2-atspi-2.0"
# MATE's screen saver, which a test lets start the installed saver
# (tests/tst_matesaver): its settings through gsettings, kept by dconf in the
# test's own D-Bus session.
packages="$packages mate-screensaver dconf-service dconf-gsettings-backend libglib2.0-bin"
# The savers on several monitors (tests/tst_savermonitors and the daemon's
# test): Xvfb has one whatever RandR is told, Xorg with its dummy driver
# has outputs to switch on, off and place.
packages="$packages xserver-xorg-core"
packages="$packages xserver-xorg-video-dummy"
# The Wayland screen saver and wallpaper: wayland-scanner (libwayland-bin)
# makes the protocol code from the XML of wayland-protocols and of the
# layer-shell file the tree carries.
packages="$packages libwayland-bin wayland-protocols"
# Their tests: a headless sway offering layer-shell, grim for its screenshots,
# wtype for key input, swayidle for the README's set-up, and headless mutter
# and kwin for the desktops without layer-shell for a saver.
packages="$packages sway grim wtype swayidle mutter kwin-wayland"
# Whether the monitors are switched on (DPMS), which the X11 saver asks.
packages="$packages libxcb-dpms0-dev"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
