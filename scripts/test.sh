#!/bin/bash
# Installs what is missing, builds with warnings as errors and runs every test; then
# builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs=$(nproc)

cmake --preset ci -DBUILD_TESTING=ON
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset sanitize -DBUILD_TESTING=ON
cmake --build --preset sanitize --target boids_unit_tests -j "$jobs"
ctest --preset sanitize -j "$jobs"
