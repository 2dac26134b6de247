#!/bin/bash
# Only the primary button adds a boid: right and middle presses, in the window and outside
# it, add none, while left presses among them add one each, so that the screenshots are
# known to show presses that count.
# Usage: buttons_test.sh BOIDS XPROBE (inside an X server of at least 1280 x 1024).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
# At scale 0.3 the starting grid stays in its corner, far from the points below (see the
# taps test).
printf '0.3\n' >&3
sleep 0.5

# X, Y and the button (1 the left, 2 the middle, 3 the right). In the window, each point
# farther than the largest radius (60 px) from the others; right of the window, where a
# press that counts adds a boid that the wrap brings in at the left edge, at its y.
inside=("500 500 3" "620 500 2" "740 500 3" "500 620 2" "620 620 1" "740 620 3"
    "500 740 2" "620 740 3" "740 740 1")
outside=("1000 420 3" "1000 540 2" "1000 660 1" "1000 780 3")
# A boid flies right from where it comes in, faster and faster: each is looked for from its
# point to 80 px right of it.
near_path() { region "$1" $(( $2 - 10 )) $(( $3 - 20 )) $(( $2 + 80 )) $(( $3 + 20 )); }
# Where a press at X Y lands once wrapped into the window.
landing() { echo $(( $1 > 849 ? 0 : $1 )) "$2"; }

shoot before
for point in "${inside[@]}" "${outside[@]}"; do
    set -- $point
    near_path before $(landing "$1" "$2")
    [ "$groups" -eq 0 ] || fail "something already near where a press at $1 $2 lands"
done

# Each press held for 40 ms, longer than a frame, so that the button's sampled state sees
# it as well as the window's event.
args=()
for point in "${inside[@]}"; do
    set -- $point
    args+=(mousemove --window "$window_id" "$1" "$2" mousedown "$3" sleep 0.04 mouseup "$3"
        sleep 0.04)
done
for point in "${outside[@]}"; do
    set -- $point
    args+=(mousemove "$1" "$2" mousedown "$3" sleep 0.04 mouseup "$3" sleep 0.04)
done
xdotool "${args[@]}" || fail "xdotool"
sleep 0.05

shoot after
for point in "${inside[@]}" "${outside[@]}"; do
    set -- $point
    near_path after $(landing "$1" "$2")
    expected=$(( $3 == 1 ? 1 : 0 ))
    [ "$groups" -eq "$expected" ] || fail "button $3 at $1 $2 gave $groups shapes"
done

close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
echo "PASS"
