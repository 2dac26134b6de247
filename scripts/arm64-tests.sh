#!/bin/bash
# Builds the unit tests for 64-bit ARM Linux with Debian's cross compiler against Debian's
# arm64 SFML and GoogleTest (multiarch), and runs them under QEMU's user-mode emulator.
# Emulated, the tests run several times slower, so the largest random flocks of the
# property test are left to the native runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBOIDS_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build/arm64 --target boids_unit_tests -j "$jobs"
ctest --test-dir build/arm64 -L unit -E "SameAsReference.OnRandomFlocks/Large" \
    --output-on-failure -j "$jobs"
