#!/bin/bash
# The real window resized: boids keep their size (one world unit per pixel), the flock wraps
# into the new client area when it shrinks and flies beyond the old one when it grows.
# Usage: resize_test.sh BOIDS XPROBE (inside an X server of at least 1280 x 1024).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
printf '1\n' >&3
sleep 0.4
shoot start
shape_size start
boid_width=$median_width boid_height=$median_height
region start 0 0 849 849
flock_green=$green

# resize_to WIDTH HEIGHT: waits until the window's screenshots have that size.
resize_to() {
    xdotool windowsize "$window_id" "$1" "$2" || fail "resizing to $1 x $2"
    wait_for 10 bash -c "import -window $window_id '$work/size.png' &&
        [ \"\$(identify -format '%w %h' '$work/size.png')\" = '$1 $2' ]" ||
        fail "the window never became $1 x $2"
}

# same_size NAME: the boids on screenshot NAME are drawn as large as at 850 x 850. A boid's
# box turns with its heading, trading width for height (12 x 13 one way, 14 x 12 another),
# so their sum is compared: a view that scaled the boids by the resize, 1200 / 850 or
# 400 / 850, would change it by 7 pixels or more.
same_size() {
    shape_size "$1"
    local change=$(( median_width + median_height - boid_width - boid_height ))
    [ "$change" -ge -2 ] && [ "$change" -le 2 ] ||
        fail "boids are $median_width x $median_height on $1, $boid_width x $boid_height at 850 x 850"
}

resize_to 400 300
sleep 3
shoot small
same_size small
# Every boid is wrapped into the small area, so the screenshot holds about the whole
# flock's green; a flock still flying over 850 x 850 would show a sixth of it.
region small 0 0 399 299
[ $(( green * 10 )) -ge $(( flock_green * 6 )) ] ||
    fail "$green green pixels in the small window, $flock_green in the whole flock at the start"

resize_to 1200 1000
# The flock now wraps at 1200: it reaches the area beyond the old right edge.
beyond() { shoot large; region large 870 0 1199 999; [ "$green" -gt 0 ]; }
wait_for 15 beyond || fail "no boid drawn beyond x = 870 in the 1200 x 1000 window"
same_size large

close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
echo "PASS"
