#!/bin/bash
# The Windows program from the zip, under Wine in a virtual X server: it imports only
# Windows' own libraries and is a console program; the console dialogue with bad answers, its texts byte for byte
# (line ends aside); the 850 x 850 "Boids" window with only black and the outline green on
# it; one boid per press, where it lands; a close ends it with status 0, during the question
# and in the flight; the end of input at the question ends it with status 1 and its line.
# In a console window of its own, as Explorer starts it, under a window manager: the keys
# typed reach the console, not the program's window, the typed answer's echo follows the
# prompt, and a start that fails keeps its console open until Enter is pressed.
# Usage: wine_test.sh BOIDS_EXE XPROBE CONSOLE_TEXT_EXE (inside an X server, with WINEPREFIX
# set).

exe=$1
xprobe=$2
console_text_exe=$3
source "$(dirname "$0")/../window/common.sh"

# What a Windows program may import and still run from its folder alone: the system's own.
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
    ole32.dll oleaut32.dll opengl32.dll shell32.dll shlwapi.dll user32.dll version.dll winmm.dll
    ws2_32.dll)
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
echo "boids.exe imports:" $imports
[ -n "$imports" ] || fail "no imports read"
for dll in $imports; do
    case " ${system_dlls[*]} " in
        *" $dll "*) ;;
        *) fail "boids.exe needs $dll, which Windows does not have" ;;
    esac
done

# What Explorer and the system read from the file: the icon (RT_ICON 3 with its group,
# RT_GROUP_ICON 14), the version (RT_VERSION 16) and the manifest (RT_MANIFEST 24).
resource_types=$(x86_64-w64-mingw32-objdump -p "$exe" |
    sed -n '/The .rsrc Resource Directory section/,/^$/s/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' |
    tr '\n' ' ')
echo "boids.exe resource types: $resource_types"
for type in 3 e 10 18; do
    case " $resource_types" in
        *" $type "*) ;;
        *) fail "boids.exe lacks resources of type 0x$type" ;;
    esac
done
# The version is the project's, and the manifest names the systems and the DPI awareness.
version=$(sed -n 's/^project(Boids VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
strings -n 3 -el "$exe" | grep -qxF "$version" || fail "boids.exe's version is not $version"
for text in 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' '>PerMonitor</dpiAwareness>' \
    'requestedExecutionLevel level="asInvoker"'; do
    strings "$exe" | grep -qF "$text" || fail "boids.exe's manifest lacks $text"
done
# Beside it, text files a Windows editor shows as lines.
folder=$(dirname "$exe")
for text in README.txt LICENSE.txt; do
    [ -f "$folder/$text" ] || fail "the zip has no $text"
    [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] ||
        fail "$text has lines without Windows' line ends"
done
grep -qF "Enter scale for boids" "$folder/README.txt" || fail "README.txt does not show the question"

# A console program: started from Explorer, it opens a console for the question.
x86_64-w64-mingw32-objdump -p "$exe" | grep -q "^Subsystem.*(Windows CUI)" ||
    fail "boids.exe is not a console program"

# The program behind a name start_app can run: wine and the exe.
printf '#!/bin/sh\nexec wine "%s"\n' "$exe" >"$work/boids"
chmod +x "$work/boids"
boids=$work/boids

prompt="Enter scale for boids (if you are unsure, use 1): "
again="The scale must be larger than 0."

start_app "$boids"
# The first start in a new prefix makes the prefix.
wait_for 60 boids_window || fail "no window titled Boids"
geometry "$window_id"
[ "$gw" -eq 850 ] && [ "$gh" -eq 850 ] || fail "the window is ${gw}x$gh"
wait_for 10 grep -qF "$prompt" "$work/out" || fail "no prompt"
printf 'abc def\n0\n-3\n0.3\n' >&3
sleep 1
expected=$prompt$(printf "$again\n$prompt%.0s" 1 2 3)
[ "$(tr -d '\r' <"$work/out")" = "$expected" ] || fail "the dialogue's texts differ"

shoot flock
others=$("$xprobe" others "$work/flock.png") || fail "reading flock"
[ -z "$others" ] || fail "colours other than the background, the fill and the outline: $others"
region flock 0 0 849 849
[ "$green" -gt 300 ] || fail "too little green for 100 boids: $green"

# At scale 0.3 the grid drifts slowly and stays whole; presses far from it.
region flock 560 560 720 700
[ "$groups" -eq 0 ] || fail "something already where the presses go"
xdotool mousemove --window "$window_id" 580 580 click 1 sleep 0.2 \
    mousemove --window "$window_id" 580 680 mousedown 1 sleep 0.3 mouseup 1 || fail "xdotool"
sleep 0.05
shoot pressed
region pressed 570 560 680 600
[ "$groups" -eq 1 ] || fail "a click gave $groups shapes"
region pressed 570 660 680 700
[ "$groups" -eq 1 ] || fail "a long press gave $groups shapes"

close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after the close request"

# A close during the question.
start_app "$boids"
wait_for 20 boids_window || fail "no window titled Boids"
wait_for 10 grep -qF "$prompt" "$work/out" || fail "no prompt"
close_and_wait 5
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code after a close during the question"

# The end of input at the question.
printf '0\n' >"$work/input"
timeout 30 wine "$exe" <"$work/input" >"$work/out" 2>"$work/err"
exit_code=$?
[ "$exit_code" -eq 1 ] || fail "exit code $exit_code at the end of input"
grep -qxF "boids: standard input ended before a scale larger than 0 was entered" \
    <(tr -d '\r' <"$work/err") || fail "no line on standard error at the end of input"
[ "$(tr -d '\r' <"$work/out")" = "$prompt$again"$'\n'"$prompt" ] ||
    fail "the dialogue's texts differ at the end of input"
# In a console of its own. wineconsole gives the program a console window, as Windows does
# for a console program started from Explorer, and a window manager runs, as Windows' own
# desktop has one. The keys are typed wherever the keyboard is: the program's window must
# leave it with the console.
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
trap 'kill "$app_pid" "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_for 20 "$xprobe" stacking >/dev/null || fail "openbox did not start"
console_text() { wine "$console_text_exe" boids.exe 2>/dev/null | tr -d '\r'; }
console_shows() { [ "$(console_text)" = "$1" ]; }
console_has() { console_text | grep -qxF "$1"; }
console_window() {
    console_id=$(xdotool search --name 'boids\.exe$' 2>/dev/null | tail -n 1)
    [ -n "$console_id" ]
}
type_at_keyboard() {
    xdotool type --delay 20 "$1" || fail "xdotool"
    xdotool key Return || fail "xdotool"
}
# The console's rows lose their trailing blanks, the prompt's among them.
shown_prompt=${prompt% }

wineconsole "$exe" >/dev/null 2>&1 &
app_pid=$!
wait_for 60 console_window || fail "no console window"
wait_for 20 boids_window || fail "no window titled Boids beside the console"
wait_for 10 console_shows "$shown_prompt" || fail "the console shows: $(console_text)"
# The window manager's focus for the new window, had the program's window taken it.
sleep 1
# Each prompt is on the console before the read that waits for its answer begins, so the
# console's line editor starts after it and the echo follows the prompt.
type_at_keyboard abc
wait_for 10 console_shows "$shown_prompt abc"$'\n'"$again"$'\n'"$shown_prompt" ||
    fail "after a bad answer the console shows: $(console_text)"
type_at_keyboard 0.3
wait_for 10 console_shows "$shown_prompt abc"$'\n'"$again"$'\n'"$shown_prompt 0.3" ||
    fail "after the scale the console shows: $(console_text)"
close_and_wait 10

# A start that fails there keeps the console open, with its message, until Enter.
wineconsole "$exe" >/dev/null 2>&1 &
app_pid=$!
wait_for 60 console_window || fail "no console window"
wait_for 10 console_shows "$shown_prompt" || fail "the console shows: $(console_text)"
# Ctrl+Z at the start of a line ends a console's input.
sleep 1
xdotool key ctrl+z Return || fail "xdotool"
ended="boids: standard input ended before a scale larger than 0 was entered"
wait_for 10 console_has "$ended" ||
    fail "no message in the console at the end of input: $(console_text)"
wait_for 10 console_has "Press Enter to close this window." ||
    fail "the console does not ask for Enter: $(console_text)"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the console closed before Enter"
xdotool key Return || fail "xdotool"
wait_for 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "still running after Enter"
wait "$app_pid"
app_pid=

echo "PASS"
