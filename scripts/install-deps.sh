#!/bin/bash
# Installs the Debian packages that are missing, for building (`build`), for building and
# testing (`test`) or for the benchmarks (`bench`). Uses sudo when not run as root.
set -euo pipefail

build_packages=(build-essential cmake libsfml-dev)
test_packages=(libgtest-dev libx11-dev xvfb xauth xdotool imagemagick)

bench_packages=(xvfb xauth)

packages=("${build_packages[@]}")
case "${1:-build}" in
    test) packages+=("${test_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
