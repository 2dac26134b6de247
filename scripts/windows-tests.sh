#!/bin/bash
# Builds the Windows zip (scripts/windows.sh) and tests it under Wine, in a new prefix under
# build/windows/wine: the unit tests built for Windows, on Windows' maths library, and the
# real program from the zip in a virtual X server (tests/windows/wine_test.sh). XPROBE is
# the window tests' helper of a Linux build (build/ci's by default).
# Usage: windows-tests.sh [XPROBE]
set -euo pipefail
cd "$(dirname "$0")/.."
xprobe=$(realpath "${1:-build/ci/bin/xprobe}")
[ -x "$xprobe" ] || { echo "windows-tests.sh: no $xprobe; build the ci preset first" >&2; exit 1; }

zip=$(bash scripts/windows.sh | tail -n 1)
top=$PWD/build/windows
export WINEPREFIX=$top/wine WINEDEBUG=-all WINEARCH=win64
rm -rf "$WINEPREFIX" "$top/unzipped"
wineboot --init
wineserver --wait

ctest --test-dir "$top/boids-sfml-2.6.2" -L unit --output-on-failure

mkdir -p "$top/unzipped"
(cd "$top/unzipped" && cmake -E tar xf "$zip")
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    bash tests/windows/wine_test.sh "$(ls "$top"/unzipped/*/boids.exe)" "$xprobe" \
    "$top/boids-sfml-2.6.2/bin/console_text.exe"
wineserver --kill
