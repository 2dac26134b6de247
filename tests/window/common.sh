# Shared by the window tests: start the real program with a pipe on its standard input,
# find its window, take screenshots and ask it to close. Runs inside an X server.

set -u

work=$(mktemp -d)
trap 'kill "$app_pid" 2>/dev/null; [ -n "${KEEP_SHOTS:-}" ] && cp "$work"/*.png "$KEEP_SHOTS"/ 2>/dev/null; rm -rf "$work"' EXIT
app_pid=

fail() {
    echo "FAIL: $*" >&2
    echo "--- program stdout:" >&2; cat "$work/out" >&2 2>/dev/null
    echo "--- program stderr:" >&2; cat "$work/err" >&2 2>/dev/null
    exit 1
}

# unread_pipe: opens file descriptor 5 of this shell on a pipe whose reader has gone, as
# `boids | true` leaves the program's output once true has ended.
unread_pipe() {
    rm -f "$work/unread"
    mkfifo "$work/unread"
    # Reader and writer at once, so that opening the writer does not wait; then the reader
    # goes.
    exec 4<>"$work/unread" 5>"$work/unread" 4<&-
}

# start_app BINARY [STREAM]: runs it with standard input on file descriptor 3 of this
# shell; STREAM (stdout or stderr) starts it with that stream closed, as some launchers do,
# and STREAM-unread with it on a pipe whose reader has gone.
start_app() {
    rm -f "$work/in"
    mkfifo "$work/in"
    case "${2:-}" in
        *-unread) unread_pipe ;;
    esac
    case "${2:-}" in
        stdout) "$1" <"$work/in" >&- 2>"$work/err" & ;;
        stderr) "$1" <"$work/in" >"$work/out" 2>&- & ;;
        stdout-unread) "$1" <"$work/in" >&5 2>"$work/err" & ;;
        stderr-unread) "$1" <"$work/in" >"$work/out" 2>&5 & ;;
        *) "$1" <"$work/in" >"$work/out" 2>"$work/err" & ;;
    esac
    app_pid=$!
    exec 3>"$work/in" 5>&-
}

# wait_for SECONDS COMMAND...: retries the command every 0.1 s until it succeeds.
wait_for() {
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# find_window: sets window_id and moves the window to the screen's corner, where all of it
# is on the screen whatever the screen's size (the program centres it).
find_window() {
    window_id=$(xdotool search --name '^Boids$' 2>/dev/null | head -n 1)
    [ -n "$window_id" ] && xdotool windowmove --sync "$window_id" 0 0
}

# boids_window: sets window_id to the program's window, where the window manager (or none)
# left it.
boids_window() {
    window_id=$(xdotool search --name '^Boids$' 2>/dev/null | head -n 1)
    [ -n "$window_id" ]
}

# geometry ID: sets gx, gy, gw, gh to the window's client area on the screen, whatever frame
# a window manager put around it.
geometry() {
    local line
    line=$("$xprobe" geometry "$1") || fail "no geometry of window $1"
    eval "$line"
}

shoot() {
    import -window "$window_id" "$work/$1.png" || fail "screenshot $1"
}

# region NAME X0 Y0 X1 Y1: sets green, minx, miny, maxx, maxy, groups, largest.
region() {
    local line
    line=$("$xprobe" region "$work/$1.png" "$2" "$3" "$4" "$5") || fail "reading $1"
    eval "$line"
    echo "$1 ($2,$3)-($4,$5): $line"
}

# close_and_wait SECONDS: the window manager's close request, then the exit status.
close_and_wait() {
    "$xprobe" close "$window_id" || fail "sending the close request"
    wait_for "$1" bash -c "! kill -0 $app_pid 2>/dev/null" || fail "still running after close"
    wait "$app_pid"
    exit_code=$?
    app_pid=
}

# shape_size NAME: sets shapes, median_width and median_height from screenshot NAME.
shape_size() {
    local line
    line=$("$xprobe" shapes "$work/$1.png") || fail "reading $1"
    eval "$line"
    echo "$1: $line"
}
