#!/bin/bash
# Flies another revision's update pass against this tree's, in turns in one process, on the
# benchmark's formed flocks (bench/compare): 5 ms frames, the frame time fed back, 33 ms
# frames and a busy loop on every core, on one thread and with the automatic count, and the
# stall flight after a 1 s and a 3 s frame ("stall 1 s", "stall 3 s").
#
#   bash scripts/compare-builds.sh REVISION [SIZE[@SCALE] ...]
#
# Both builds get the release build's optimisation and the same flags; the default sizes are
# 2,000, 10,000 and 20,000 boids at scale 1 and 50,000 at scale 0.25. COMPARE_ONLY (names
# of bench/compare/compare_builds.cpp's situations, separated by ';') flies only those.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:?usage: compare-builds.sh REVISION [SIZE[@SCALE] ...]}
shift

bash scripts/install-deps.sh bench
out=build/compare
rm -rf "$out"
mkdir -p "$out/old-tree/bench/compare"
git archive "$revision" sim bench | tar -x -C "$out/old-tree"
# The flight's interface is this tree's; it uses only what every revision offers.
cp bench/compare/flight.cpp "$out/old-tree/bench/compare/"

# -fno-gnu-unique: the loader would otherwise make one object of each inline variable and
# inline function's static for both libraries, such as the table of sources, whose rows
# differ between revisions.
flags=(-std=c++17 -O3 -DNDEBUG -fPIC -ffp-contract=off -pthread -fno-gnu-unique)
# Builds one revision's simulation, its formed flocks and the flight into a library whose
# symbols bind to themselves, so that two of them live side by side.
build_library() {
    local tree=$1 name=$2
    mkdir -p "$out/$name"
    # Older revisions keep sim/ flat, newer ones in a folder a part.
    { find "$tree/sim" -name '*.cpp'; printf '%s\n' "$tree/bench/formed_flock.cpp" "$tree/bench/compare/flight.cpp"; } |
        xargs -P "$(nproc)" -I{} sh -c 'g++ "$@" -c "{}" -o "'"$out/$name"'/$(basename "{}" .cpp).o"' _ \
            "${flags[@]}" -I"$tree"
    g++ -shared -Wl,-Bsymbolic -o "$out/lib$name.so" "$out/$name"/*.o \
        -lsfml-graphics -lsfml-window -lsfml-system -pthread
}
build_library "$out/old-tree" old
build_library . new
g++ -std=c++17 -O2 -I. -o "$out/compare_builds" bench/compare/compare_builds.cpp bench/stall_watch.cpp \
    -ldl -pthread

echo "$revision against this tree:"
"$out/compare_builds" "$out/libold.so" "$out/libnew.so" "$@"
