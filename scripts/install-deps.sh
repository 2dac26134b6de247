#!/bin/bash
# Installs the Debian packages that are missing, for building (`build`), for building and
# the unit tests (`unit`), for building and every test (`test`), for the benchmarks
# (`bench`) or for the Windows build (`windows`); `update` only updates apt's lists. Uses
# sudo when not run as root, and waits while another package manager holds the lock. On a
# system without apt it installs nothing and says what to install instead.
set -euo pipefail

build_packages=(build-essential cmake libsfml-dev)
unit_packages=(libgtest-dev)
# The Windows build: MinGW-w64 with std::thread, GoogleTest's sources, and the tarballs' tools.
windows_packages=(g++-mingw-w64-x86-64-posix libgtest-dev xz-utils)
test_packages=("${unit_packages[@]}" libx11-dev xvfb xauth xdotool imagemagick
    clang clang-tidy clang-format libc++-dev libc++abi-dev g++-aarch64-linux-gnu g++-mingw-w64-x86-64
    desktop-file-utils appstream file lintian man-db qemu-user mmdebstrap
    openbox mutter xterm gnome-terminal dbus-daemon xwayland foot tmux wine wine64
    "${windows_packages[@]}")
bench_packages=(xvfb xauth xdotool gnuplot-nox)

packages=("${build_packages[@]}")
case "${1:-build}" in
    unit) packages+=("${unit_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    cat >&2 <<'TEXT'
This script installs Debian's packages with apt, which this system does not have.
Install with your system's package manager: a C++17 compiler, CMake 3.21 or newer and
SFML 2.5 or 2.6 (not 3), then build with CMake as docs/building.md shows. The tests also
need GoogleTest and, for the window tests, X11, Xvfb, xdotool and ImageMagick.
TEXT
    command -v cmake >/dev/null && { command -v c++ >/dev/null || command -v clang++ >/dev/null; } ||
        exit 1
    echo "CMake and a compiler are here; CMake will say if SFML is missing." >&2
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# Runs apt-get, waiting up to ten minutes while another package manager (unattended
# upgrades, a software centre) holds apt's or dpkg's lock, instead of failing at once.
apt_waiting() {
    local log status waited=0
    log=$(mktemp)
    while :; do
        status=0
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=60 "$@" \
            2> >(tee "$log" >&2) || status=$?
        wait
        if [ "$status" -eq 0 ] || ! grep -qiE "could not get lock|unable to acquire" "$log" ||
            [ "$waited" -ge 600 ]; then
            rm -f "$log"
            return "$status"
        fi
        echo "Another package manager holds the lock; waiting for it ($waited s so far)." >&2
        sleep 10
        waited=$((waited + 10))
    done
}

[ "${1:-}" = update ] && { apt_waiting update; exit; }

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0


echo "Installing: ${missing[*]}"
apt_waiting update
apt_waiting install -y --no-install-recommends "${missing[@]}"
