#!/bin/bash
# The real program where there is no display to open its window on: one line on stderr
# saying so, nothing on stdout, status 1 (not the windowing library's abort).
# Usage: display_test.sh BOIDS XPROBE (needs no X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

# expect_no_display WHAT EXPECTED_LINE ENV...: runs the program under `env ENV...`.
expect_no_display() {
    local what=$1 line=$2; shift 2
    timeout 20 env "$@" "$boids" </dev/null >"$work/out" 2>"$work/err"
    exit_code=$?
    [ "$exit_code" -eq 1 ] || fail "$what: exit code $exit_code"
    [ ! -s "$work/out" ] || fail "$what: something on stdout"
    [ "$(cat "$work/err")" = "$line" ] || fail "$what: not the one expected line on stderr"
}

expect_no_display "DISPLAY unset" \
    "boids: DISPLAY is not set, so there is no display to open the window on" -u DISPLAY
expect_no_display "DISPLAY empty" \
    "boids: DISPLAY is empty, so there is no display to open the window on" DISPLAY=
# A display number that no server listens on.
number=987
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$(( number + 1 )); done
expect_no_display "no server" \
    "boids: cannot open the display \":$number\" for the window" DISPLAY=":$number"
echo "PASS"
