#!/bin/bash
# Static checks: clang-tidy's bugprone and performance checks (.clang-tidy) over sim/ and
# app/, and clang-format over all the C++ sources. BUILD_DIR holds compile_commands.json.
# Usage: lint.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

clang-format --dry-run --Werror sim/*.?pp sim/*/*.?pp app/*.?pp bench/*.?pp tests/*.cpp tests/window/*.cpp \
    tests/fuzz/*.cpp
echo "clang-format: all sources formatted"
# clang-tidy counts the warnings it suppresses on stderr; only its findings matter. The
# build here is X11's: the other platforms' forms are compiled by cross-check.
ls sim/*.cpp sim/*/*.cpp app/*.cpp | grep -v -e '_none\.cpp$' -e '_win32\.cpp$' | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
    2> >(grep -v "warnings generated" >&2)
echo "clang-tidy: no findings in sim/ and app/"
