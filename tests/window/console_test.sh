#!/bin/bash
# The console dialogue of the real program when its input is not a number or ends.
# Usage: console_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

prompt="Enter scale for boids (if you are unsure, use 1): "
again="The scale must be larger than 0."

# run_until_exit INPUT: feeds the input, closes it, and expects the program to give up.
run_until_exit() {
    printf "$1" >"$work/input"
    timeout 20 "$boids" <"$work/input" >"$work/out" 2>"$work/err"
    exit_code=$?
    [ "$exit_code" -ne 124 ] || fail "still asking after the end of input"
    [ "$exit_code" -ne 0 ] || fail "exit code 0 without a scale"
    # The drawing library may add lines of its own.
    [ "$(grep -c "^boids: " "$work/err")" -eq 1 ] || fail "expected one line of ours on stderr"
}

run_until_exit ''
[ "$(cat "$work/out")" = "$prompt" ] || fail "unexpected output for empty input"

run_until_exit 'abc def\nnan\n1e999\n-inf\n0'
[ "$(grep -o "$again" "$work/out" | wc -l)" -eq 5 ] || fail "expected five rejections"
[ "$(grep -oF "$prompt" "$work/out" | wc -l)" -eq 6 ] || fail "expected six prompts"

# After a bad line, a good answer still starts the program, which then closes normally.
start_app "$boids"
printf 'xyz\n2\n' >&3
wait_for 20 find_window || fail "no window"
wait_for 10 grep -qF "$again" "$work/out" || fail "no rejection"
sleep 0.5
close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo "PASS"
