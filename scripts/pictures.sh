#!/bin/bash
# Remakes the README's pictures from the real program under a virtual X server: a still of
# the flock (docs/flock.png) and a few seconds of the grid breaking up into a flock
# (docs/flock.gif). Needs the packages of `install-deps.sh test`.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release --target boids -j "$(nproc)" >/dev/null

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash -c '
    set -euo pipefail
    frames=$1
    mkfifo "$frames/in"
    build/release/bin/boids <"$frames/in" >/dev/null 2>&1 &
    exec 3>"$frames/in"
    for _ in $(seq 100); do
        window=$(xdotool search --name "^Boids$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowmove --sync "$window" 0 0
    printf "1\n" >&3
    # Until the first frame is drawn the window is black: the animation starts on a drawn one.
    for _ in $(seq 100); do
        import -window "$window" "$frames/probe.png"
        [ "$(convert "$frames/probe.png" -format "%[fx:maxima.g>0.5]" info:)" = 1 ] && break
        sleep 0.05
    done
    rm -f "$frames/probe.png"
    # About five seconds at ten pictures a second; each screenshot takes a little time too.
    # (An all-black first picture would make the GIF grey: TrueColor below keeps it green.)
    for frame in $(seq -w 1 50); do
        import -window "$window" "$frames/$frame.png"
        sleep 0.05
    done
    cp "$frames/50.png" docs/flock.png
    kill %1
' pictures "$frames"
convert -delay 10 -loop 0 "$frames"/*.png -resize 50% -type TrueColor -layers Optimize docs/flock.gif
ls -l docs/flock.png docs/flock.gif
