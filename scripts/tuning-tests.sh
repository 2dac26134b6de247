#!/bin/bash
# The unit tests, with the pass's checks, in the release build under other tuning values
# (sim/tuning.hpp), each held within the range it states. The two mixtures (3 and 4) between
# them halve every value once and double it once, each in other company; 1 halves all at
# once and 2 doubles all. Whatever the values, the tests must pass. SANITIZE=1 builds them
# with AddressSanitizer + UndefinedBehaviorSanitizer as well, at about three times the cost;
# the test command's sanitizer builds run on the values as they stand.
#
#   bash scripts/tuning-tests.sh [VARIANT ...]     (default: 3 4)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(3 4)
for variant in "${variants[@]}"; do
    dir=build/tuning-$variant
    preset=ci sanitize=OFF
    [ "${SANITIZE:-}" != 1 ] || preset=sanitize sanitize=ON
    # Named either way, so that a folder configured the other way before follows.
    cmake --preset "$preset" -B "$dir" -DBUILD_TESTING=ON -DBOIDS_TUNING_VARIANT="$variant" \
        -DBOIDS_SANITIZE="$sanitize" >/dev/null
    cmake --build "$dir" --target boids_unit_tests -j "$jobs"
    ctest --test-dir "$dir" -L unit --output-on-failure -j "$jobs"
done
