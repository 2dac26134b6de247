#!/bin/bash
# The program under a real window manager, started in a terminal as a launcher starts it
# (xterm -e): while the question waits, the window answers the window manager's pings, is
# painted black over the terminal it covers, and the terminal has the keyboard; the scale
# typed there starts the flock, whose window then comes to the front; presses in the window
# and outside it each add one boid; a close ends the program with status 0, during the
# question and in the flight; and the desktop entry's command keeps a failed start's
# terminal open until Enter is pressed.
# Usage: desktop_test.sh BOIDS XPROBE WM (inside an X server; WM is openbox or mutter).

boids=$1
xprobe=$2
wm=$3
source "$(dirname "$0")/common.sh"

pids=()
trap 'kill "${pids[@]}" 2>/dev/null; [ -n "${KEEP_SHOTS:-}" ] && cp "$work"/*.png "$KEEP_SHOTS"/ 2>/dev/null; rm -rf "$work"' EXIT

case "$wm" in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    # GNOME's window manager in its X11 mode, on a private session bus.
    mutter) dbus-run-session -- mutter --x11 --replace --sm-disable >"$work/wm.log" 2>&1 & ;;
    *) echo "unknown window manager $wm" >&2; exit 2 ;;
esac
pids+=($!)
wait_for 20 "$xprobe" stacking >/dev/null || { cat "$work/wm.log" >&2; fail "$wm did not start"; }

# in_terminal NAME COMMAND...: runs the command in a new xterm as a launcher does; sets
# term_pid and, once the window manager manages it, term_id.
in_terminal() {
    local name=$1; shift
    xterm -title "$name" -geometry 80x24+40+40 -e "$@" 2>/dev/null &
    term_pid=$!
    pids+=("$term_pid")
    wait_for 20 eval 'term_id=$(xdotool search --name "^$name\$" 2>/dev/null | head -n 1); [ -n "$term_id" ]' ||
        fail "no terminal $name"
}

# The program in the terminal, its exit status in a file.
start_in_terminal() {
    rm -f "$work/status"
    in_terminal console sh -c "\"\$0\" 2>\"\$1\"; echo \$? >\"\$2\"" "$boids" "$work/err" "$work/status"
    wait_for 20 boids_window || fail "no window titled Boids"
}

# above A B: whether window A is above window B in the window manager's stacking order.
above() {
    local order
    order=$("$xprobe" stacking | grep -n -x -e "$1" -e "$2")
    [ "$(echo "$order" | tail -n 1 | cut -d: -f2)" = "$1" ]
}

active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# stays_active ID: ID is active, and still is half a second later. A window manager may
# hand the keyboard to the newly mapped window a moment after the program asked for the
# terminal, which the program then asks for again; keys typed in that moment are lost.
stays_active() { active_is "$1" && sleep 0.5 && active_is "$1"; }

status_is() { [ -f "$work/status" ] && [ "$(cat "$work/status")" = "$1" ]; }

# --- The question, in a terminal over a screen-filling one the window covers.
in_terminal filler sh -c 'sleep 600'
filler_pid=$term_pid
xdotool windowsize --sync "$term_id" 1280 1024 windowmove --sync "$term_id" 0 0
start_in_terminal
console_id=$term_id

wait_for 5 active_is "$console_id" || fail "the terminal does not have the keyboard during the question"
wait_for 5 above "$console_id" "$window_id" || fail "the window covers the terminal during the question"

line=$("$xprobe" ping "$window_id" 20) || fail "pinging"
echo "pings during the question: $line"
eval "$line"
[ "$answered" -eq "$pings" ] && [ "$slowest_ms" -lt 1000 ] || fail "pings not answered within a second"

# Where the window lies over the filler and not under the terminal, it is black.
import -window root "$work/question.png" || fail "screenshot"
geometry "$window_id"; wx=$gx wy=$gy ww=$gw wh=$gh
geometry "$console_id"
# The terminal's frame with room for its decorations.
tx1=$(( gx + gw + 20 )) ty1=$(( gy + gh + 20 ))
if [ $(( wx + ww )) -gt "$tx1" ]; then x0=$(( wx > tx1 ? wx : tx1 )) y0=$wy; else x0=$wx y0=$(( wy > ty1 ? wy : ty1 )); fi
x1=$(( wx + ww - 1 < 1279 ? wx + ww - 1 : 1279 )) y1=$(( wy + wh - 1 < 1023 ? wy + wh - 1 : 1023 ))
region question "$x0" "$y0" "$x1" "$y1"
[ $(( (x1 - x0) * (y1 - y0) )) -gt 100000 ] || fail "too little of the window in view to judge"
[ "$groups" -eq 0 ] || fail "the window is not black during the question"
kill "$filler_pid" 2>/dev/null

# The scale typed into whatever has the keyboard.
xdotool type --delay 20 '0.3' && xdotool key Return || fail "typing"
wait_for 5 active_is "$window_id" || fail "the window did not come to the front with the flock"
sleep 0.3
xdotool windowmove "$window_id" 0 0
sleep 0.5
geometry "$window_id"; wx=$gx wy=$gy
shoot flock
region flock 0 0 849 849
[ "$green" -gt 300 ] || fail "no flock after the scale was typed"

# Five presses of 60 ms right of the window, each dragged 60 px down while held: each adds
# one boid where it went down, which the wrap brings to the left edge; a press counted at
# every frame it is held would leave boids all along the drag.
outside_y=(300 420 540 660 780)
for y in "${outside_y[@]}"; do
    xdotool mousemove $(( wx + 1000 )) $(( wy + y )) mousedown 1 sleep 0.02 \
        mousemove $(( wx + 1000 )) $(( wy + y + 30 )) sleep 0.02 \
        mousemove $(( wx + 1000 )) $(( wy + y + 60 )) sleep 0.02 mouseup 1 sleep 0.05 ||
        fail "xdotool"
done
sleep 0.1
shoot outside
for y in "${outside_y[@]}"; do
    region outside 0 $(( y - 15 )) 60 $(( y + 15 ))
    [ "$groups" -eq 1 ] || fail "the press outside at y $y gave $groups shapes"
    region outside 0 $(( y + 20 )) 60 $(( y + 75 ))
    [ "$groups" -eq 0 ] || fail "the press outside at y $y added boids along its drag"
done

# Ten instant clicks in the window. Each boid flies right from its point, faster and faster,
# so each is looked for from its point to 80 px right of it. The flock and the boids just
# added fly on meanwhile, so the points are taken where nothing is near them before the
# clicks, with room for a third of a second of their flight, and away from the held press
# below.
near_path() { region "$1" $(( $2 - 10 )) $(( $3 - 20 )) $(( $2 + 80 )) $(( $3 + 20 )); }
clear_around() { region "$1" $(( $2 - 60 )) $(( $3 - 60 )) $(( $2 + 140 )) $(( $3 + 60 )); }
shoot before_clicks
inside=()
for point in "300 360" "440 360" "580 360" "720 360" "300 500" "440 500" "580 500" "720 500" \
    "300 640" "440 640" "300 780" "440 780"; do
    clear_around before_clicks $point
    [ "$groups" -eq 0 ] && [ "${#inside[@]}" -lt 10 ] && inside+=("$point")
done
[ "${#inside[@]}" -ge 6 ] || fail "only ${#inside[@]} places in the window clear for the clicks"
args=()
for point in "${inside[@]}"; do
    args+=(mousemove --window "$window_id" $point click 1)
done
xdotool "${args[@]}" || fail "xdotool"
sleep 0.1
shoot inside
for point in "${inside[@]}"; do
    near_path inside $point
    [ "$groups" -eq 1 ] || fail "the click at $point gave $groups shapes"
done

# A press in the window, held while the pointer moves on: its event counts, and the
# button's state, sampled with the pointer elsewhere, must not count it again.
app=$(pgrep -x -f "$boids" | head -n 1)
kill -STOP "$app" || fail "could not stop the program"
xdotool mousemove --window "$window_id" 720 640 mousedown 1 mousemove --window "$window_id" 720 760
sleep 0.1
kill -CONT "$app"
sleep 0.2
xdotool mouseup 1
sleep 0.05
shoot held
near_path held 720 640
[ "$groups" -eq 1 ] || fail "the held press gave $groups shapes where it went down"
near_path held 720 760
[ "$groups" -eq 0 ] || fail "the held press was counted again where the pointer went"

"$xprobe" close "$window_id" || fail "sending the close request"
wait_for 5 status_is 0 || fail "the close in the flight did not end the program with status 0"

# --- A click on the window during the question gives it the focus, which stays with it:
# only the focus the window manager gives the window on mapping goes back to the terminal.
# Alt+F4 there then closes the window, which ends the program with status 0.
start_in_terminal
console_id=$term_id
wait_for 5 active_is "$console_id" || fail "the terminal does not have the keyboard during the question"
sleep 2
xdotool mousemove --window "$window_id" 400 400 click 1 || fail "xdotool"
wait_for 5 active_is "$window_id" || fail "a click did not give the window the focus"
activations=0
for _ in $(seq 20); do
    active_is "$window_id" || activations=$((activations + 1))
    sleep 0.05
done
[ "$activations" -eq 0 ] || fail "the focus a click gave went back to the terminal"
xdotool key alt+F4 || fail "xdotool"
wait_for 5 status_is 0 || fail "Alt+F4 on the window during the question did not end it with status 0"
wait_for 5 eval '! kill -0 "$term_pid" 2>/dev/null' || fail "the terminal did not close with the program"

# --- A terminal that does not name its window (GNOME's sets no WINDOWID), and another
# window active when the program starts: the keyboard goes to the program's own terminal,
# found as its parent's window, and no key reaches the other window.
in_terminal other sh -c 'cat >"$0"' "$work/other-keys"
other_id=$term_id
rm -f "$work/status"
in_terminal console sh -c 'xdotool windowactivate --sync "$3" && sleep 0.5 &&
    env -u WINDOWID "$0" 2>"$1"; echo $? >"$2"' "$boids" "$work/err" "$work/status" "$other_id"
console_id=$term_id
wait_for 20 boids_window || fail "no window titled Boids"
wait_for 5 active_is "$console_id" || fail "the terminal without WINDOWID does not have the keyboard"
xdotool type --delay 20 '0.3' && xdotool key Return || fail "typing"
wait_for 5 active_is "$window_id" || fail "the window did not come to the front with the flock"
"$xprobe" close "$window_id" || fail "sending the close request"
wait_for 5 status_is 0 || fail "the close did not end the program with status 0"
[ ! -s "$work/other-keys" ] || fail "keys reached the other window: $(cat "$work/other-keys")"

# --- GNOME's terminal, as GNOME's launcher starts a desktop entry in it, with another window
# active before: it names no window and maps its own only after starting the program. In
# each start the scale typed into whatever has the keyboard starts the flock, and no key
# reaches the other window.
if command -v gnome-terminal >/dev/null && command -v dbus-run-session >/dev/null; then
    for start in 1 2 3; do
        xdotool windowactivate --sync "$other_id" || fail "xdotool"
        rm -f "$work/status"
        # A bus of its own for each start: the terminal's server lives as long as its window.
        LANG=C.UTF-8 dbus-run-session -- gnome-terminal --wait --title=gnome -- \
            sh -c '"$0" 2>"$1"; echo $? >"$2"' "$boids" "$work/err" "$work/status" \
            >/dev/null 2>&1 &
        pids+=($!)
        wait_for 20 boids_window || fail "start $start in gnome-terminal: no window titled Boids"
        sleep 1
        xdotool type --delay 20 '0.3' && xdotool key Return || fail "typing"
        wait_for 5 active_is "$window_id" ||
            fail "start $start in gnome-terminal: the typed scale did not reach the question"
        "$xprobe" close "$window_id" || fail "sending the close request"
        wait_for 5 status_is 0 || fail "start $start in gnome-terminal: no status 0 after the close"
        wait_for 5 eval '! boids_window' || fail "the window stayed after the close"
    done
    [ ! -s "$work/other-keys" ] || fail "keys reached the other window: $(cat "$work/other-keys")"
else
    echo "gnome-terminal or dbus-run-session not found: GNOME's terminal not tried"
fi

# --- A close during the question ends the program at once, with status 0.
start_in_terminal
sleep 1
started=$(date +%s%N)
"$xprobe" close "$window_id" || fail "sending the close request"
wait_for 5 status_is 0 || fail "a close during the question did not end the program with status 0"
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
echo "a close during the question ended the program in $elapsed_ms ms"
[ "$elapsed_ms" -lt 1000 ] || fail "a close during the question took $elapsed_ms ms"

# --- The desktop entry's command: a failed start waits for Enter, a normal close does not.
entry=$(dirname "$0")/../../packaging/org.boids.Boids.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
eval "set -- $command"
PATH=$(dirname "$boids"):$PATH in_terminal entry "$@"
wait_for 20 boids_window || fail "no window from the desktop entry's command"
wait_for 10 stays_active "$term_id" || fail "the entry's terminal does not keep the keyboard"
xdotool key ctrl+d
wait_for 5 eval '! boids_window' || fail "the program went on after the end of input"
sleep 1
kill -0 "$term_pid" 2>/dev/null || fail "the terminal closed at once after a failed start"
xdotool key Return
wait_for 5 eval '! kill -0 "$term_pid" 2>/dev/null' || fail "the terminal stayed open after Enter"

PATH=$(dirname "$boids"):$PATH in_terminal entry "$@"
wait_for 20 boids_window || fail "no window from the desktop entry's command"
wait_for 10 stays_active "$term_id" || fail "the entry's terminal does not keep the keyboard"
xdotool type --delay 20 '1' && xdotool key Return
wait_for 5 active_is "$window_id" || fail "the window did not come to the front"
"$xprobe" close "$window_id"
wait_for 5 eval '! kill -0 "$term_pid" 2>/dev/null' || fail "the terminal stayed open after a normal close"
echo "PASS"
