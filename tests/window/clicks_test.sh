#!/bin/bash
# The program as a user drives it hard: about a thousand boids clicked in, one press and
# release per frame or slower, with no memory lost per click; then it keeps flying without
# its memory growing, and it still closes cleanly on the window manager's close request.
# Usage: clicks_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

clicks=${CLICKS:-1000}
batch=100
batches=$(( clicks / batch ))
[ "$batches" -ge 2 ] || fail "CLICKS=$clicks: at least $(( 2 * batch )) clicks are needed"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status"; }

start_app "$boids"
wait_for 20 find_window || fail "no window titled Boids"
printf '1\n' >&3
sleep 0.5
shoot start
region start 0 0 849 849
before=$green

# Each press and each release is held for 40 ms, as a hand clicks; the taps test covers
# presses shorter than a frame.
RANDOM=7
click_batch() {
    local args=()
    for _ in $(seq "$batch"); do
        args+=(mousemove --window "$window_id" $(( 20 + RANDOM % 810 )) $(( 20 + RANDOM % 810 ))
               mousedown 1 sleep 0.04 mouseup 1 sleep 0.04)
    done
    xdotool "${args[@]}" || fail "xdotool"
}

# growths SAMPLES...: each sample less the one before it, sorted, one a line.
growths() {
    local previous=$1 sample
    shift
    for sample; do
        echo $(( sample - previous ))
        previous=$sample
    done | sort -n
}

# The flock's own memory grows with every boid (2 to 7 kB a boid here at scale 1: the boid
# with its place in the pass's buffers and lists), and in steps of up to a few MB when the
# threads change or a buffer outgrows what it holds; memory lost per click grows every
# batch. So the middle batch's growth, after a first batch to warm up, is held to 6 kB a
# click: a leak of 4 kB a click, about what the flock holds per boid, fails it, and the
# steps, in one or two batches, do not.
started=$(date +%s)
click_batch
samples=$(rss)
for _ in $(seq 2 "$batches"); do
    click_batch
    samples="$samples $(rss)"
done
echo "$(( batches * batch )) clicks in $(( $(date +%s) - started )) s"
echo "resident memory after each batch of $batch clicks, kB: $samples"
kill -0 "$app_pid" 2>/dev/null || fail "the program died during the clicks"
# shellcheck disable=SC2086 # the samples are one word each
middle=$(growths $samples | sed -n "$(( batches / 2 ))p")
[ "$middle" -le $(( 6 * batch )) ] ||
    fail "memory grew by $middle kB in the middle one of the batches of $batch clicks"

# Flying on, the flock needs no more memory, but the allocator and the threads' tries still
# take a page here and a few MB there, at one moment each; memory lost per frame grows
# every stretch. So the stretch that grew least is held to 128 kB, which a leak of 4 kB a
# frame at 16 frames a second or more exceeds.
sleep 1
samples=$(rss)
for _ in 1 2 3 4; do
    sleep 2
    samples="$samples $(rss)"
done
echo "resident memory every 2 s after the clicks, kB: $samples"
# shellcheck disable=SC2086
least=$(growths $samples | head -n 1)
[ "$least" -le 128 ] || fail "memory grew in every 2 s after the clicks, by $least kB at least"

shoot after
region after 0 0 849 849
[ "$green" -gt $(( before * 4 )) ] || fail "green pixels went from $before to only $green"

close_and_wait 20
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"
echo "PASS"
