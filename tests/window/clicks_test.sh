#!/bin/bash
# The program as a user drives it hard: about a thousand boids clicked in, one press and
# release per frame or slower, then it keeps flying without its memory growing, and it
# still closes cleanly on the window manager's close request.
# Usage: clicks_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

clicks=${CLICKS:-1000}

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
printf '1\n' >&3
sleep 0.5
shoot start
region start 0 0 849 849
before=$green

# Each press and each release is held for 40 ms, as a hand clicks; the taps test covers
# presses shorter than a frame.
args=()
RANDOM=7
for _ in $(seq "$clicks"); do
    args+=(mousemove --window "$window_id" $(( 20 + RANDOM % 810 )) $(( 20 + RANDOM % 810 ))
           mousedown 1 sleep 0.04 mouseup 1 sleep 0.04)
done
started=$(date +%s)
xdotool "${args[@]}" || fail "xdotool"
echo "$clicks clicks in $(( $(date +%s) - started )) s"
kill -0 "$app_pid" 2>/dev/null || fail "the program died during the clicks"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status"; }
sleep 1
first=$(rss)
samples="$first"
for _ in 1 2 3 4; do
    sleep 2
    samples="$samples $(rss)"
done
last=$(rss)
echo "resident memory after the clicks, kB: $samples"
[ $(( last - first )) -le 2048 ] || fail "memory grew from $first kB to $last kB after the clicks"

shoot after
region after 0 0 849 849
[ "$green" -gt $(( before * 4 )) ] || fail "green pixels went from $before to only $green"

close_and_wait 20
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
echo "PASS"
