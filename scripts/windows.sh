#!/bin/bash
# Builds boids for 64-bit Windows from Debian's packages and source packages alone: fetches
# the sources of FreeType and of SFML 2.5 and 2.6 into build/windows, cross-builds them with
# MinGW-w64 (static, the posix thread model), then the program and its unit tests against
# each SFML, and packs build/windows/boids-VERSION-win64.zip from the SFML 2.6 build: the
# statically linked boids.exe, the README and the licence. Prints the zip's path as its
# last line. Nothing is installed into the system but Debian's packages; apt's own sources
# and lists are left alone (the source packages come through lists of this script's own).
# Usage: windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
jobs=$(nproc)
top=$PWD/build/windows
toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake
mkdir -p "$top"

# The source packages: SFML 2.5 from Debian 12, 2.6 from Debian 13, FreeType from Debian 12.
sfml25=2.5.1 sfml26=2.6.2 freetype=2.12.1
wanted="libsfml $sfml25 $sfml26 freetype $freetype"
sources=$top/sources
if [ "$(cat "$sources/.made-from" 2>/dev/null)" != "$wanted" ]; then
    rm -rf "$sources" "$top/apt"
    mkdir -p "$sources" "$top/apt/lists/partial"
    # The Debian archive this machine's apt already uses.
    mirror=${DEBIAN_MIRROR:-$(apt-get indextargets --format '$(ORIGIN) $(LABEL) $(REPO_URI)' |
        awk '$1 == "Debian" && $2 == "Debian" && $3 !~ /security/ { print $3; exit }')}
    [ -n "$mirror" ] || { echo "windows.sh: apt has no Debian archive; set DEBIAN_MIRROR" >&2; exit 1; }
    for suite in bookworm trixie; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main"
    done >"$top/apt/sources.list"
    # apt's downloads land in folders of this user's, which its sandbox user cannot write.
    as_me=(-o APT::Sandbox::User="$(id -un)")
    apt_own=(-o Dir::Etc::SourceList="$top/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$top/apt/lists" -o Debug::NoLocking=1 "${as_me[@]}")
    apt-get "${apt_own[@]}" update
    # Only the upstream tarballs: the Debian revisions' own files are not needed, and the
    # archive may already hold a later revision than its lists name.
    (cd "$sources" && apt-get "${apt_own[@]}" source --download-only --tar-only \
        libsfml/bookworm libsfml/trixie freetype/bookworm)
    # Debian's repack of SFML 2.6 leaves out stb_image and the Vulkan headers; Debian's own
    # packages of them serve, unpacked, not installed.
    (cd "$sources" && apt-get "${as_me[@]}" download libstb-dev libvulkan-dev)
    echo "$wanted" >"$sources/.made-from"
fi

unpack() { # unpack TARBALL_GLOB: into $top/src, once
    local tarball
    tarball=$(ls "$sources"/$1)
    mkdir -p "$top/src"
    tar -xf "$tarball" -C "$top/src"
}

# The libraries, built once for this set of sources.
prefix=$top/prefix
if [ "$(cat "$prefix/.made-from" 2>/dev/null)" != "$wanted" ]; then
    rm -rf "$prefix" "$top/src" "$top/libs"
    unpack "freetype_$freetype+dfsg.orig.tar.xz"
    unpack "libsfml_$sfml25+dfsg.orig.tar.xz"
    unpack "libsfml_$sfml26+dfsg.orig.tar.xz"
    headers=$top/src/SFML-$sfml26/extlibs/headers
    for package in "$sources"/libstb-dev_*.deb "$sources"/libvulkan-dev_*.deb; do
        dpkg-deb -x "$package" "$top/src/unpacked"
    done
    mkdir -p "$headers/stb_image" "$headers/vulkan"
    cp "$top/src/unpacked/usr/include/stb/"stb_image{,_write}.h "$headers/stb_image/"
    cp -r "$top/src/unpacked/usr/include/vulkan/." "$top/src/unpacked/usr/include/vk_video" \
        "$headers/vulkan/"

    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBOIDS_WINDOWS_PREFIX="$prefix"
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF)
    build_lib() { # build_lib NAME SOURCE INSTALL_PREFIX CMAKE_ARGS...
        local name=$1 source=$2 into=$3 log=$top/libs/$1.log; shift 3
        mkdir -p "$top/libs"
        { cmake -S "$source" -B "$top/libs/$name" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$into" "$@" &&
            cmake --build "$top/libs/$name" -j "$jobs" && cmake --install "$top/libs/$name"; } \
            >"$log" 2>&1 || { cat "$log" >&2; echo "windows.sh: building $name failed" >&2; exit 1; }
        echo "built $name"
    }
    # FreeType with none of its optional libraries, which SFML does not need.
    build_lib freetype "$top/src/freetype-$freetype" "$prefix" -DFT_DISABLE_ZLIB=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    # GoogleTest from the sources Debian's libgtest-dev ships.
    build_lib googletest /usr/src/googletest "$prefix" -DBUILD_GMOCK=OFF
    for version in "$sfml25" "$sfml26"; do
        build_lib "sfml-$version" "$top/src/SFML-$version" "$prefix/sfml-$version" \
            -DSFML_USE_STATIC_STD_LIBS=ON -DSFML_USE_SYSTEM_DEPS=ON -DSFML_BUILD_AUDIO=OFF \
            -DSFML_BUILD_NETWORK=OFF -DSFML_BUILD_DOC=OFF -DSFML_BUILD_EXAMPLES=OFF
        # SFML's package names the OpenGL library as Windows spells it; MinGW's file is in
        # lower case, and a Linux file system tells the two apart.
        sed -i 's/"OpenGL32"/"opengl32"/' "$prefix/sfml-$version/lib/cmake/SFML/SFMLConfigDependencies.cmake"
    done
    echo "$wanted" >"$prefix/.made-from"
fi

# The program against each SFML, linked statically, warnings as errors; the unit tests with
# the release's SFML, 2.6.
for version in "$sfml25" "$sfml26"; do
    targets=(boids)
    [ "$version" = "$sfml26" ] && targets+=(boids_unit_tests console_text)
    cmake -S . -B "$top/boids-sfml-$version" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DBOIDS_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix/sfml-$version;$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DSFML_STATIC_LIBRARIES=TRUE -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DBOIDS_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON >/dev/null
    cmake --build "$top/boids-sfml-$version" -j "$jobs" --target "${targets[@]}"
done

release=$top/boids-sfml-$sfml26
(cd "$release" && cpack -G ZIP -B "$top" >/dev/null)
ls "$top"/boids-*-win64.zip
