#!/bin/bash
# The real program started with one of its standard streams closed, as some launchers and
# service managers start programs, or with its output on a pipe whose reader has gone
# (`boids | true`): nothing may hang, and the program ends with its own status.
# Usage: streams_test.sh BOIDS XPROBE (inside an X server).

boids=$1
xprobe=$2
source "$(dirname "$0")/common.sh"

# A closed standard input is the end of input: the usual message and status, at once.
timeout 20 "$boids" <&- >"$work/out" 2>"$work/err"
exit_code=$?
[ "$exit_code" -ne 124 ] || fail "still running with standard input closed"
[ "$exit_code" -eq 1 ] || fail "exit code $exit_code with standard input closed"
grep -qx "boids: standard input ended before a scale larger than 0 was entered" "$work/err" ||
    fail "no end-of-input message with standard input closed"

# The same with no one reading standard output: the question's text is lost, the message
# is not. With no one reading standard error, the message is lost and the status is kept.
unread_pipe
timeout 20 "$boids" <&- >&5 2>"$work/err"
exit_code=$?
[ "$exit_code" -eq 1 ] || fail "exit code $exit_code, not 1, at the end of input with stdout unread"
grep -qx "boids: standard input ended before a scale larger than 0 was entered" "$work/err" ||
    fail "no end-of-input message with stdout unread"
unread_pipe
timeout 20 "$boids" <&- >"$work/out" 2>&5
exit_code=$?
[ "$exit_code" -eq 1 ] || fail "exit code $exit_code, not 1, at the end of input with stderr unread"
exec 5>&-

# A closed or unread standard output or error only loses its text: the flock flies and the
# close request ends the program. The refused scale makes the question write again after
# its first write failed.
for stream in stdout stderr stdout-unread stderr-unread; do
    start_app "$boids" "$stream"
    wait_for 20 find_window || fail "no window with $stream"
    printf '0\n1\n' >&3
    sleep 0.5
    shoot "$stream"
    region "$stream" 0 0 849 849
    [ "$green" -gt 1500 ] || fail "no flock drawn with $stream"
    close_and_wait 10
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code with $stream"
done

# SIGPIPE from another process is not a write that failed: it ends the program as it ends
# any, even one that has already seen its own writes fail.
start_app "$boids" stdout-unread
wait_for 20 find_window || fail "no window before the outside SIGPIPE"
printf '1\n' >&3
sleep 0.5
kill -PIPE "$app_pid"
wait_for 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "still running after an outside SIGPIPE"
wait "$app_pid"
exit_code=$?
app_pid=
[ "$exit_code" -eq 141 ] || fail "exit code $exit_code, not 141 (SIGPIPE), after kill -PIPE"

# Started with SIGPIPE ignored, it keeps it ignored, from outside as well.
trap '' PIPE
start_app "$boids" stdout-unread
trap - PIPE
wait_for 20 find_window || fail "no window with SIGPIPE ignored"
printf '1\n' >&3
sleep 0.5
kill -PIPE "$app_pid"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "ended by kill -PIPE although started with SIGPIPE ignored"
close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code with SIGPIPE ignored"
echo "PASS"
