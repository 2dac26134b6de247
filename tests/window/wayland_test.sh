#!/bin/bash
# The program on a Wayland desktop, as GNOME's default session runs it: mutter as the Wayland
# compositor, the program's window through Xwayland, and a terminal that is a Wayland client
# (foot), which no X request can activate. While the question waits, the X window must not
# hold the keyboard, or the scale typed at the terminal would be lost; once the scale is
# given, the flock's window comes to the front; a close ends the program with status 0.
# Keys cannot be typed at a headless mutter from outside it, so the answer is typed through
# tmux, whose pane is the terminal the program reads; the keyboard is read off the X side.
# Usage: wayland_test.sh BOIDS XPROBE (starts its own compositor; needs no X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

pids=()
trap 'tmux -L boids kill-server 2>/dev/null; kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime TMUX_TMPDIR=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY WINDOWID
export WAYLAND_DISPLAY=boids-test
dbus-run-session -- mutter --headless --wayland --wayland-display="$WAYLAND_DISPLAY" \
    --virtual-monitor 1280x1024 --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
x_display() { grep -o 'public X11 display :[0-9]*' "$work/wm.log" | grep -o ':[0-9]*'; }
wait_for 30 eval '[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && [ -n "$(x_display)" ]' ||
    { cat "$work/wm.log" >&2; fail "mutter did not start as a Wayland compositor with Xwayland"; }
DISPLAY=$(x_display)
XAUTHORITY=$(ls -t "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
export DISPLAY XAUTHORITY

foot -e tmux -L boids new-session -s question \
    "\"$boids\" 2>\"$work/err\"; echo \$? >\"$work/status\"" >"$work/terminal.log" 2>&1 &
pids+=($!)
wait_for 30 boids_window || { cat "$work/terminal.log" >&2; fail "no window titled Boids"; }
prompt="Enter scale for boids (if you are unsure, use 1):"
pane() { tmux -L boids capture-pane -p -t question 2>/dev/null; }
wait_for 20 eval 'pane | grep -qF "$prompt"' || fail "no prompt in the terminal: $(pane)"

# holds_keyboard: the X window has the X focus or is the window manager's active one.
holds_keyboard() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window_id" ] ||
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$window_id" ]
}
for sample in $(seq 15); do
    ! holds_keyboard || fail "the X window holds the keyboard during the question (sample $sample)"
    sleep 0.2
done

tmux -L boids send-keys -t question 0.3 Enter
wait_for 10 holds_keyboard || fail "the window did not come to the front once the scale was given"
sleep 0.5
shoot flock
region flock 0 0 849 849
[ "$green" -gt 300 ] || fail "too little green for 100 boids: $green"

"$xprobe" close "$window_id" || fail "sending the close request"
wait_for 10 test -f "$work/status" || fail "still running after close"
[ "$(cat "$work/status")" = 0 ] || fail "exit code $(cat "$work/status") after the close request"
echo "PASS"
