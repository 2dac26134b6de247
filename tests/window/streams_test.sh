#!/bin/bash
# The real program started with one of its standard streams closed, as some launchers and
# service managers start programs: nothing may hang.
# Usage: streams_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

# A closed standard input is the end of input: the usual message and status, at once.
timeout 20 "$boids" <&- >"$work/out" 2>"$work/err"
exit_code=$?
[ "$exit_code" -ne 124 ] || fail "still running with standard input closed"
[ "$exit_code" -eq 1 ] || fail "exit code $exit_code with standard input closed"
grep -qx "boids: standard input ended before a scale larger than 0 was entered" "$work/err" ||
    fail "no end-of-input message with standard input closed"

# A closed standard output or error only loses its text: the flock flies and the close
# request ends the program.
for closed in stdout stderr; do
    start_app "$boids" "$closed"
    wait_for 20 find_window || fail "no window with $closed closed"
    printf '1\n' >&3
    sleep 0.5
    shoot "$closed"
    region "$closed" 0 0 849 849
    [ "$green" -gt 1500 ] || fail "no flock drawn with $closed closed"
    close_and_wait 10
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code with $closed closed"
done
echo "PASS"
