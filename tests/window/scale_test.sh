#!/bin/bash
# The typed scale reaches the flock: at scale 2 the boids are drawn about twice as large as
# at scale 1 (the outline's 1 pixel does not grow, so a little less than twice).
# Usage: scale_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

# boid_size SCALE: starts the program at SCALE and sets median_width and median_height.
boid_size() {
    start_app "$boids"
    wait_for 20 find_window || fail "no window titled Boids"
    printf '%s\n' "$1" >&3
    sleep 0.4
    shoot "scale$1"
    shape_size "scale$1"
    close_and_wait 10
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code at scale $1"
}

boid_size 1
width1=$median_width height1=$median_height
boid_size 2
# Ratios in tenths: between 1.6 and 2.2.
for ratio in $(( 10 * median_width / width1 )) $(( 10 * median_height / height1 )); do
    [ "$ratio" -ge 16 ] && [ "$ratio" -le 22 ] ||
        fail "boids are $median_width x $median_height at scale 2, $width1 x $height1 at scale 1"
done
echo "PASS"
