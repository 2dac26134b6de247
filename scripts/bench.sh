#!/bin/bash
# Installs what is missing, builds the release build and prints the benchmarks' tables:
# the update pass against the reference, then, under a virtual X server, frame drawing and
# the program's frame loop. Any arguments are flock sizes for all three.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh bench
cmake --preset release -DBUILD_TESTING=OFF
cmake --build --preset release --target boids_bench boids_draw_bench boids_window_bench -j "$(nproc)"
build/release/bin/boids_bench "$@"
echo
xvfb-run -a -s "-screen 0 1024x1024x24 -nolisten tcp" build/release/bin/boids_draw_bench "$@"
echo
xvfb-run -a -s "-screen 0 1024x1024x24 -nolisten tcp" build/release/bin/boids_window_bench "$@"
