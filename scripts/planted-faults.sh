#!/bin/bash
# Plants each fault of docs/planted-faults.md in turn, one line each, in a copy of the tree,
# builds the unit tests with the pass's checks on and runs them: each fault must fail some
# test. Prints each fault and the tests that caught it; exits 1 if any fault went uncaught.
#
#   bash scripts/planted-faults.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
work=build/planted
rm -rf "$work/tree"
mkdir -p "$work/tree"
git ls-files -z | xargs -0 cp --parents -t "$work/tree"

# name | file | line as it stands | the line planted ("or" stands for "||", which would split
# the fields)
faults=(
"The strays' reach halved in area|sim/sources/list_source.cpp|strayLimit = nearSquared(passBodies.reach, strayAllowance);|strayLimit = nearSquared(passBodies.reach, strayAllowance) / 2;"
"The threads' wait allowance halved|sim/pass/sweep.cpp|nearSquared(reach, source.allowanceOf(*hit))))|nearSquared(reach, source.allowanceOf(*hit) / 2)))"
"A step put back without its velocity|sim/pass/sweep.cpp|        boid.velocity = saved[i].velocity;|"
"The lists' cover loosened|sim/sources/neighbour_lists.cpp|tolerance = skin * tuning::lists::toleranceShare;|tolerance = skin * tuning::lists::toleranceShare * 1.2;"
"The bounded grid's fast boids' reach halved|sim/sources/bound_grid.cpp|fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor(reach + allowances[i]));|fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor((reach + allowances[i]) / 2));"
"The alignment sum missing its last heading|sim/model/steering.hpp|        for (std::size_t k = 0; k < n; ++k)|        for (std::size_t k = 0; k + 1 < n; ++k)"
"A shared list's own boid left among the later candidates|sim/pass/boid_step.cpp|return {first, mine, mine != end && *mine == self ? mine + 1 : mine, end};|return {first, mine, mine, end};"
"The scan adding a cohesion offset outside the radius|sim/pass/candidate_scan.cpp|    bits &= ~static_cast<std::uint64_t>(0) * static_cast<std::uint64_t>(keep);|    bits &= ~static_cast<std::uint64_t>(0);"
"Every step kept, whatever it moved|sim/pass/candidate_source.hpp|    return !threaded or step <= source.allowanceOf(i) or !isFinite(x, y);|    return true;"
"The tuner's typical pass the slowest, not the middle|sim/threads/thread_tuner.cpp|    return sorted[(count - 1) / 2];|    return sorted[count - 1];"
"A failed try's wait never grown|sim/threads/thread_tuner.cpp|    wait = std::min(waitGrowth * (hopeless ? cutShortGrowth : 1) * wait, longestWait);|    wait = std::min(wait, longestWait);"
"Strays never taken before a pass|sim/tuning.hpp|constexpr std::size_t mostBeforePass = most / 2;|constexpr std::size_t mostBeforePass = 0;"
)

cmake -S "$work/tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBOIDS_VALIDATE=ON \
    -DBUILD_TESTING=ON >/dev/null
uncaught=0
for fault in "${faults[@]}"; do
    IFS='|' read -r name file text planted <<<"$fault"
    git show "HEAD:$file" >"$work/tree/$file"
    if ! FROM="${text// or / || }" TO="$planted" python3 -c '
import os, sys
path = sys.argv[1]
text = open(path).read()
if os.environ["FROM"] not in text:
    sys.exit(1)
open(path, "w").write(text.replace(os.environ["FROM"], os.environ["TO"], 1))
' "$work/tree/$file"; then
        echo "NOT PLANTED: $name (the line is gone from $file)"
        uncaught=1
        continue
    fi
    cmake --build "$work/build" --target boids_unit_tests -j "$jobs" >/dev/null 2>&1
    caught=$({ ctest --test-dir "$work/build" -L unit -j "$jobs" 2>/dev/null || true; } |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*(\(Failed\|Subprocess aborted\|Exception\|Timeout\|SEGFAULT\)).*/\1/p' |
        sed 's|/[^/]*$||' | sort | uniq -c | awk '{printf "%s%s (%d)", sep, $2, $1; sep=", "}')
    git show "HEAD:$file" >"$work/tree/$file"
    if [ -z "$caught" ]; then
        echo "UNCAUGHT: $name"
        uncaught=1
    else
        echo "$name: $caught"
    fi
done
exit "$uncaught"
