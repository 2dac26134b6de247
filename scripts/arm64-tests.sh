#!/bin/bash
# Builds the unit tests for 64-bit ARM Linux with Debian's cross compiler and runs them
# under QEMU's user-mode emulator. The arm64 SFML and GoogleTest, with what they need, are
# Debian's packages unpacked by mmdebstrap into build/arm64-sysroot, of the same Debian
# release as this machine: dpkg's architectures and the system's packages are left alone.
# Emulated, the tests run several times slower, so the largest random flocks of the
# property test are left to the native runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

sysroot=$PWD/build/arm64-sysroot
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
packages=libsfml-dev,libgtest-dev,libx11-dev
wanted="$release $packages"
if [ "$(cat "$sysroot/.made-from" 2>/dev/null)" != "$wanted" ]; then
    rm -rf "$sysroot" "$sysroot.new"
    mkdir -p build
    # extract: the packages and their dependencies unpacked, no package script run, so no
    # emulator is needed to make it. The mirror is named: mmdebstrap would otherwise read
    # the sources from standard input.
    mmdebstrap --quiet --variant=extract --architectures=arm64 --include="$packages" \
        "$release" "$sysroot.new" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
    echo "$wanted" >"$sysroot.new/.made-from"
    mv "$sysroot.new" "$sysroot"
fi

cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DBOIDS_ARM64_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DBOIDS_WARNINGS_AS_ERRORS=ON \
    -DBUILD_TESTING=ON >/dev/null
cmake --build build/arm64 --target boids_unit_tests -j "$jobs"
ctest --test-dir build/arm64 -L unit -E "SameAsReference.OnRandomFlocks/Large" \
    --output-on-failure -j "$jobs"
