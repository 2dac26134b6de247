#!/bin/bash
# Builds the program and its tests on Debian 13 (trixie: GCC 14, SFML 2.6, AppStream 1.0)
# with warnings as errors and runs every test there: the unit tests, the real program in
# a virtual X server, and the package with trixie's lintian. Debian 13 lives in a chroot
# that mmdebstrap makes from Debian's archive under build/trixie (about 1 GB, made again
# only when the packages it needs change); the sources are copied into it, and nothing on
# this machine outside build/ is changed. Needs root (or sudo) for the chroot.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

root=$PWD/build/trixie/root
packages=build-essential,cmake,libsfml-dev,libgtest-dev,libx11-dev,xvfb,xauth,xdotool,imagemagick
packages+=,dpkg-dev,desktop-file-utils,appstream,lintian,man-db,file
if [ "$("${as_root[@]}" cat "$root/.made-from" 2>/dev/null)" != "$packages" ]; then
    "${as_root[@]}" rm -rf "$root" "$root.new"
    mkdir -p build/trixie
    # The mirror is named: mmdebstrap would otherwise read the sources from standard input.
    "${as_root[@]}" mmdebstrap --quiet --mode=root --variant=apt --include="$packages" trixie \
        "$root.new" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
    echo "$packages" | "${as_root[@]}" tee "$root.new/.made-from" >/dev/null
    "${as_root[@]}" mv "$root.new" "$root"
fi

# The sources as they are now, the chroot's build folder kept from the last run.
"${as_root[@]}" mkdir -p "$root/src"
"${as_root[@]}" find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar --exclude=./build --exclude=./.git -cf - . | "${as_root[@]}" tar -xf - -C "$root/src"

# A mount namespace of its own: /proc and /dev are mounted for the chroot only, and go
# with it however the run ends.
"${as_root[@]}" unshare --mount --pid --fork --kill-child bash -c '
    set -e
    mount --make-rprivate /
    mount -t proc proc "$1/proc"
    mount --rbind /dev "$1/dev"
    exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        bash -c "
            set -e
            cmake -S /src -B /src/build/trixie -DCMAKE_BUILD_TYPE=Release \
                -DBOIDS_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON >/dev/null
            cmake --build /src/build/trixie -j $2
            ctest --test-dir /src/build/trixie --output-on-failure -j $2
        "
' trixie "$root" "$jobs"
