#!/bin/bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS (default 60) from the seed corpus
# in tests/fuzz/corpus: the console dialogue on any bytes, and the update pass against the
# reference pass on flocks decoded from any bytes. A finding stops the run, leaves its
# input in build/fuzz/findings and exits non-zero. With SEED, the mutations follow that seed
# rather than the clock, so that runs on two machines try much the same inputs (the pass's
# threads can still take other paths and steer the mutations apart); without it, every run
# explores afresh.
# Usage: fuzz.sh [SECONDS [SEED]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
seed=${2:-0}

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBOIDS_FUZZ=ON -DBOIDS_SANITIZE=ON -DBOIDS_VALIDATE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz --target dialogue_fuzz pass_fuzz -j "$(nproc)"

mkdir -p build/fuzz/findings
for target in dialogue pass; do
    # New inputs go to a working copy, so the committed seeds stay as they are.
    work=build/fuzz/corpus/$target
    mkdir -p "$work"
    echo "== ${target}_fuzz for ${seconds} s"
    status=0
    build/fuzz/bin/${target}_fuzz -max_total_time="$seconds" -timeout=10 -max_len=4096 -seed="$seed" \
        -artifact_prefix=build/fuzz/findings/${target}- -print_final_stats=1 \
        "$work" "tests/fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "build/fuzz/$target.log"
        echo "${target}_fuzz found a failure (status $status): build/fuzz/findings" >&2
        exit 1
    fi
    grep -E "^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))" \
        "build/fuzz/$target.log"
done
