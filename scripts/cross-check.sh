#!/bin/bash
# Compiles sim/, app/ and bench/ (no linking) with Debian's cross compilers for 64-bit ARM
# Linux and 64-bit Windows (MinGW-w64), warnings as errors, so that code which builds only
# on x86-64 Linux is caught here. SFML's headers are the same on every platform; only they
# (and X11's, for the Linux target) are taken from this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

headers=$(mktemp -d)
trap 'rm -rf "$headers"' EXIT
ln -s /usr/include/SFML "$headers/SFML"
ln -s /usr/include/X11 "$headers/X11"

flags=(-std=c++17 -O2 -ffp-contract=off -Wall -Wextra -Wshadow -Wconversion -Wdouble-promotion
    -Werror -I. -isystem "$headers")
status=0
# check COMPILER PLATFORM FLAGS...: a platform's own files (*_x11.cpp, *_win32.cpp, and
# *_none.cpp for the others) only for that platform.
check() {
    local compiler=$1 platform=$2; shift 2
    command -v "$compiler" >/dev/null || { echo "$compiler not found" >&2; status=1; return; }
    local failed=0
    for source in sim/*.cpp sim/*/*.cpp app/*.cpp bench/*.cpp; do
        case "$source" in
            *_x11.cpp) [ "$platform" = x11 ] || continue ;;
            *_win32.cpp) [ "$platform" = win32 ] || continue ;;
            *_none.cpp) [ "$platform" = none ] || continue ;;
        esac
        "$compiler" "${flags[@]}" "$@" -c "$source" -o /dev/null || { failed=1; status=1; }
    done
    [ "$failed" -eq 0 ] && echo "$compiler: sim/, app/ and bench/ compile"
}
check aarch64-linux-gnu-g++ x11 -DBOIDS_X11_DISPLAY_CHECK
check x86_64-w64-mingw32-g++ win32
# The posix thread model, with std::thread, as MSYS2 and most MinGW-w64 builds have it.
check x86_64-w64-mingw32-g++-posix win32
# The form for systems with neither X11 nor Windows (macOS): only its own files differ.
for source in app/*_none.cpp; do
    c++ "${flags[@]}" -c "$source" -o /dev/null || status=1
done
exit "$status"
