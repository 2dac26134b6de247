#!/bin/bash
# Installs what is missing, builds the release build and prints the benchmarks' tables:
# the update pass against the reference, then, under a virtual X server, frame drawing and
# the program's frame loop. Any arguments are flock sizes for all three. Keeps the tables
# in build/release/bench and draws the plots from them into docs/ (scripts/plots.sh). With
# BOIDS_BENCH_STALL=1 it also flies the stall flight (boids_bench --stall, some minutes more)
# and draws its plot from its trace.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh bench
cmake --preset release -DBUILD_TESTING=OFF
cmake --build --preset release --target boids_bench boids_draw_bench boids_window_bench -j "$(nproc)"
tables=build/release/bench
mkdir -p "$tables"
build/release/bin/boids_bench "$@" | tee "$tables/pass.md"
echo
xvfb-run -a -s "-screen 0 1024x1024x24 -nolisten tcp" build/release/bin/boids_draw_bench "$@" |
    tee "$tables/draw.md"
echo
xvfb-run -a -s "-screen 0 1024x1024x24 -nolisten tcp" build/release/bin/boids_window_bench "$@" |
    tee "$tables/window.md"
stall_trace=()
if [[ "${BOIDS_BENCH_STALL:-}" == 1 ]]; then
    echo
    BOIDS_BENCH_TRACE="$tables/stall.csv" build/release/bin/boids_bench --stall "$@" |
        tee "$tables/stall.md"
    stall_trace=("$tables/stall.csv")
fi
bash scripts/plots.sh "$tables/pass.md" "$tables/window.md" docs ${stall_trace[@]+"${stall_trace[@]}"}
