#!/bin/bash
# Presses as a touchpad's tap-to-click sends them (press and release in one burst) and short
# presses, all within one frame far longer than the taps: the program is stopped while they
# arrive, as a long frame of a large flock holds it. Every press must add one boid, where
# it happened.
# Usage: taps_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
# At scale 0.3 the starting grid's 15-pixel pitch is wider than the separation radius, so
# no boid is thrown out of it, and the grid drifts slowly right, far from the points below.
printf '0.3\n' >&3
sleep 0.5

# Nine points away from the grid, each farther than the largest radius (60 px) from the
# others, so that each new boid flies alone, slowly, straight on.
points=()
for y in 500 620 740; do
    for x in 500 620 740; do
        points+=("$x $y")
    done
done
near() { region "$1" $(( $2 - 25 )) $(( $3 - 25 )) $(( $2 + 25 )) $(( $3 + 25 )); }
shoot before
for point in "${points[@]}"; do
    near before $point
    [ "$groups" -eq 0 ] || fail "something already near $point"
done

# Instant taps at every other point, presses of 30 ms at the rest.
args=()
for k in "${!points[@]}"; do
    set -- ${points[$k]}
    args+=(mousemove --window "$window_id" "$1" "$2")
    if (( k % 2 == 1 )); then
        args+=(click 1)
    else
        args+=(mousedown 1 sleep 0.03 mouseup 1)
    fi
done
# The pointer enters the window before the program stops, as a user's does before a tap.
xdotool mousemove --window "$window_id" 450 450
sleep 0.2
kill -STOP "$app_pid" || fail "could not stop the program"
xdotool "${args[@]}" || fail "xdotool"
sleep 0.2
kill -CONT "$app_pid"
sleep 0.05

shoot after
for point in "${points[@]}"; do
    near after $point
    [ "$groups" -eq 1 ] || fail "the press at $point gave $groups shapes"
done

close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
echo "PASS"
