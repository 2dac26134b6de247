#!/bin/bash
# The unit tests, with the pass's checks and AddressSanitizer + UndefinedBehaviorSanitizer,
# under other tuning values (sim/tuning.hpp): every value halved, every value doubled, and
# the two mixtures of halved and doubled, each held within the range it states. Whatever
# the values, the tests must pass with no sanitizer finding.
#
#   bash scripts/tuning-tests.sh [VARIANT ...]     (default: 1 2 3 4)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(1 2 3 4)
for variant in "${variants[@]}"; do
    dir=build/tuning-$variant
    cmake --preset sanitize -B "$dir" -DBUILD_TESTING=ON -DBOIDS_TUNING_VARIANT="$variant" >/dev/null
    cmake --build "$dir" --target boids_unit_tests -j "$jobs"
    ctest --test-dir "$dir" -L unit --output-on-failure -j "$jobs"
done
