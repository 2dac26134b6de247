#!/bin/bash
# The real program in a real window: the scale typed on its console, the flock on screen,
# one boid per click, and a clean exit on the window manager's close request.
# Usage: window_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
prompt="Enter scale for boids (if you are unsure, use 1): "
wait_for 10 grep -qF "$prompt" "$work/out" || fail "no prompt"

# A rejected answer first, then the standard scale.
printf '0\n' >&3
wait_for 10 grep -qF "The scale must be larger than 0." "$work/out" || fail "0 accepted"
printf '1\n' >&3
sleep 0.4
shoot start

echo "colours in the first frame:"; "$xprobe" colours "$work/start.png"
others=$("$xprobe" others "$work/start.png") || fail "reading start"
[ -z "$others" ] || fail "colours other than the background, the fill and the outline: $others"

region start 0 0 849 849
total=$green
[ "$total" -gt 1500 ] || fail "too little green for 100 boids: $total"
# The grid spans 100 to 235; by now separation has spread it, but it is still there
# (a boid or two may have crossed an edge).
region start 0 0 450 450
centre_x=$(( (minx + maxx) / 2 )); centre_y=$(( (miny + maxy) / 2 ))
[ $(( green * 10 )) -ge $(( total * 9 )) ] &&
    [ "$centre_x" -ge 100 ] && [ "$centre_x" -le 240 ] &&
    [ "$centre_y" -ge 100 ] && [ "$centre_y" -le 240 ] ||
    fail "the flock is not around the grid's place"

# Far from the flock, so that the new boid flies alone for a while; it heads right.
click_area() { region "$1" 580 560 720 800; }
shoot before
click_area before
[ "$groups" -eq 0 ] || fail "something already in the click area"

# Held for many frames, one press still adds one boid.
xdotool mousemove --window "$window_id" 620 620 mousedown 1 sleep 0.3 mouseup 1
sleep 0.05
shoot clicked
click_area clicked
[ "$groups" -eq 1 ] || fail "one press gave $groups shapes"
[ "$largest" -ge 15 ] && [ "$largest" -le 120 ] || fail "one press drew $largest pixels"

# A second press adds one more. Boids shot out of the grid at the start can fly anywhere,
# so the press goes into the first of a few areas, away from the first boid's path, that
# is empty on the screenshot just taken.
second_area=
for area in "760 680 849 800" "760 340 849 470" "300 640 440 800" "40 640 180 800"; do
    region clicked $area
    if [ "$groups" -eq 0 ]; then second_area=$area; break; fi
done
[ -n "$second_area" ] || fail "no empty area left for the second press"
set -- $second_area
x=$(( ($1 + $3) / 2 )) y=$(( ($2 + $4) / 2 ))
xdotool mousemove --window "$window_id" "$x" "$y" mousedown 1 sleep 0.05 mouseup 1
sleep 0.05
shoot second
# Counted near the press only: a boid flying into the wider empty area meanwhile is not
# the press's doing.
region second $(( x - 25 )) $(( y - 25 )) $(( x + 25 )) $(( y + 25 ))
[ "$groups" -eq 1 ] || fail "a second press gave $groups shapes"

# The launcher's icon and the class its desktop entry names (StartupWMClass).
icon=$(dirname "$0")/../../packaging/org.boids.Boids-64.png
line=$("$xprobe" identity "$window_id" "$icon") || fail "reading the window's identity"
echo "identity: $line"
eval "$line"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/org.boids.Boids.desktop")
[ "$class" = "$entry_class" ] || fail "window class $class, desktop entry's $entry_class"
[ "$icon_width" -eq 64 ] && [ "$icon_height" -eq 64 ] && [ "$icon_differing" -eq 0 ] ||
    fail "the window's icon is not the packaged one"

close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
grep -q . "$work/err" && echo "(the program wrote to stderr:)" && cat "$work/err"
# Xvfb's Mesa has no swap control, which SFML would report above the question.
! grep -qF "Setting vertical sync not supported" "$work/err" ||
    fail "SFML's line about vertical sync reached standard error"
echo "PASS"
