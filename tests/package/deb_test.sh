#!/bin/bash
# The .deb as a user gets it: CPack builds it from the build tree, it is unpacked into a
# temporary folder, its files and metadata are checked, and the unpacked program is
# started: the flock is drawn and a close request ends it with 0.
# Usage: deb_test.sh BUILD_DIR XPROBE (inside an X server).

build=$1
xprobe=$2
source "$(dirname "$0")/../window/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
[ -f "$deb" ] || fail "no .deb made"
echo "made $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = boids ] || fail "package name"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the project's $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libsfml-graphics*) ;; *) fail "no dependency on SFML's graphics library" ;; esac
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

root="$work/root"
dpkg-deb -x "$deb" "$root"
id=org.boids.Boids
for file in usr/bin/boids \
    usr/share/applications/$id.desktop \
    usr/share/icons/hicolor/scalable/apps/$id.svg \
    usr/share/icons/hicolor/64x64/apps/$id.png \
    usr/share/icons/hicolor/128x128/apps/$id.png \
    usr/share/metainfo/$id.metainfo.xml \
    usr/share/doc/boids/README.md \
    usr/share/doc/boids/docs/flock.png \
    usr/share/doc/boids/copyright \
    usr/share/doc/boids/changelog.gz \
    usr/share/man/man1/boids.1.gz; do
    [ -s "$root/$file" ] || fail "$file is not in the package"
done
[ -x "$root/usr/bin/boids" ] || fail "boids is not executable"
for size in 64 128; do
    [ "$(identify -format '%w %h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")" = "$size $size" ] ||
        fail "the ${size}x${size} icon has another size"
done
grep -qx "Terminal=true" "$root/usr/share/applications/$id.desktop" || fail "the entry needs a terminal"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
# AppStream from 1.0.2 on (Debian 13) warns of the homepage the project does not have (the
# metainfo says why), and lintian reports that as a failed validation. Only that warning
# is let through: every other finding of the validator still fails here.
overrides=()
lintian_overrides=()
if ! appstreamcli --version | grep -qE 'version: (0\.|1\.0\.[01]$)'; then
    overrides=(--override=url-homepage-missing=info)
    lintian_overrides=(--suppress-tags appstream-metadata-validation-failed)
fi
appstreamcli validate --no-net "${overrides[@]}" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "metainfo"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo's release is not $version"

# What Debian asks of a package, its pedantic hints included.
if command -v lintian >/dev/null; then
    lintian --pedantic --fail-on error,warning,pedantic "${lintian_overrides[@]}" "$deb" ||
        fail "lintian"
fi
man -l "$root/usr/share/man/man1/boids.1.gz" 2>&1 | grep -q "Enter scale for boids" ||
    fail "the manual page does not show the console dialogue"

start_app "$root/usr/bin/boids"
wait_for 20 find_window || fail "no window from the unpacked program"
printf '1\n' >&3
sleep 0.5
shoot unpacked
region unpacked 0 0 849 849
[ "$green" -gt 1500 ] || fail "no flock drawn by the unpacked program"
close_and_wait 10
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo "PASS"
