#!/bin/bash
# Installs what is missing, then: builds with GCC, warnings as errors, and runs every test
# (unit, real-window and package tests); builds with Clang, warnings as errors, and runs
# the unit tests, and the console dialogue's tests against libc++; runs clang-tidy and the
# clang-format check; compiles the code for ARM64 Linux and for Windows, and runs the unit
# tests for ARM64 under QEMU; builds the Windows zip and tests it under Wine; builds and
# runs every test on Debian 13 in a chroot; runs the fuzz targets for 30 seconds each; runs
# the unit tests in an AddressSanitizer + UndefinedBehaviorSanitizer build, under
# ThreadSanitizer, and in release builds with the tuning values halved and doubled.
# With `quick`, installs only what building and the unit tests need, builds with GCC,
# warnings as errors, and runs the unit tests. JOBS sets how many jobs run at once (all the
# cores if not given).
# Usage: test.sh [quick]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
if [ "${1:-}" = quick ]; then
    bash scripts/install-deps.sh unit
    cmake --preset ci -DBUILD_TESTING=ON
    cmake --build --preset ci -j "$jobs"
    ctest --preset unit -j "$jobs"
    exit
fi
[ $# -eq 0 ] || { echo "usage: test.sh [quick]" >&2; exit 2; }

bash scripts/install-deps.sh test

for preset in ci clang; do
    cmake --preset "$preset" -DBUILD_TESTING=ON
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

# The console dialogue's tests again against clang's libc++, which reads numbers from
# streams differently: the dialogue must not.
cmake -S tests/libcxx -B build/libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
cmake --build build/libcxx -j "$jobs"
ctest --test-dir build/libcxx --output-on-failure -j "$jobs"

bash scripts/lint.sh build/clang
bash scripts/cross-check.sh
bash scripts/arm64-tests.sh
# The Windows zip, built from Debian's sources, and its tests under Wine.
bash scripts/windows-tests.sh build/ci/bin/xprobe
# Debian 13 (GCC 14, SFML 2.6, AppStream 1.0), in a chroot under build/trixie.
bash scripts/trixie-tests.sh

# The fuzz targets, briefly: the dialogue on any bytes, the pass against the reference.
# On a fixed seed, so that every machine tries much the same inputs; longer runs on fresh
# seeds are for fuzz.sh by hand, and what they find joins the seed corpus.
bash scripts/fuzz.sh 30 1

for preset in sanitize tsan; do
    cmake --preset "$preset" -DBUILD_TESTING=ON
    cmake --build --preset "$preset" --target boids_unit_tests -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

# The same tests with every tuning value moved within its range.
bash scripts/tuning-tests.sh
