#!/bin/bash
# Plants each fault below in turn, one line each, in a copy of the tree, builds it with the
# pass's checks on and runs the tests the fault needs (the unit tests, unless it names
# others): each fault must fail some test. Prints each fault and the tests that caught it,
# and after a run of every fault writes docs/planted-faults.md from what it printed. Exits
# 1 if any fault went uncaught.
#
#   bash scripts/planted-faults.sh             every fault, on $JOBS jobs (nproc if unset)
#   FAULTS=REGEX bash scripts/planted-faults.sh   only the faults whose name matches; the
#                                               page is left as it is
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
only=${FAULTS:-}
work=build/planted
rm -rf "$work/tree"
mkdir -p "$work/tree"
git ls-files -z | xargs -0 cp --parents -t "$work/tree"

# name | file | line as it stands | the line planted | the tests that must catch it, as
# ctest's arguments (the unit tests if left out). "or" stands for "||", which would split
# the fields, and "<newline>" for a line break, where a line is not unique in its file
# without the one before it. The name is the fault's row on the page.
faults=(
"The strays' reach halved in area: their squared limit halved|sim/sources/list_source.cpp|strayLimit = nearSquared(passBodies.reach, strayAllowance);|strayLimit = nearSquared(passBodies.reach, strayAllowance) / 2;"
"A stray's allowance halved|sim/sources/list_source.cpp|strayLimit = nearSquared(passBodies.reach, strayAllowance);|strayLimit = nearSquared(passBodies.reach, strayAllowance / 2);"
"The threads' wait allowance halved|sim/pass/sweep_templates.hpp|nearSquared(reach, source.allowanceOf(*hit))))|nearSquared(reach, source.allowanceOf(*hit) / 2)))"
"A threaded step put back without its velocity|sim/pass/sweep.cpp|        boid.velocity = saved[i].velocity;|"
"The lists' cover loosened by a fifth|sim/sources/neighbour_lists.cpp|tolerance = skin * tuning::lists::toleranceShare;|tolerance = skin * tuning::lists::toleranceShare * 1.2;"
"Lists built at a reach whose square overflows|sim/sources/neighbour_lists.cpp|!std::isfinite(listReach * listReach)|!std::isfinite(listReach)"
"The lists' build checked against its cap only once built|sim/sources/neighbour_lists.cpp|    entries.most = std::min(tuning::lists::mostEntries, faults::listEntriesAllowed());|    entries.most = ~std::size_t{0};"
"A thrown boid put in the block's first cell, not one of its own|sim/sources/grid_search.cpp|    return made;|    return 0;"
"The bounded grid taken however wide its searches|sim/sources/bound_source.cpp|    return disc <= tuning::bounded::searchPerThread|    return true or disc <= tuning::bounded::searchPerThread"
"The lists' memory of a stall's motion kept whole|sim/sources/list_policy.cpp|std::min(speed * fade, tuning::lists::fastestRemembered * seen)|speed * fade"
"A skin for one pass sized for the frame a stall left remembered|sim/sources/list_policy.cpp|const double stepNow = expectedStep(dt) / tuning::lists::toleranceShare;|const double stepNow = step;"
"A tier of the bounded grid searched only as far as the tier below it|sim/sources/bound_grid.cpp|        tier.radius = reach + bounds[t];|        tier.radius = reach + bounds[t + 1 < bandCount ? t + 1 : t];"
"The bounded grid's fast boids' reach halved|sim/sources/bound_grid.cpp|fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor(reach + allowance));|fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor((reach + allowance) / 2));"
"The bounded grid's shared lists without its fast boids|sim/sources/bound_grid.cpp|        if (!(gapSquared(fast.x[k], fast.y[k]) <= fast.limit[k]))|        if (true)"
"The bounded grid's shared lists without the boids settled since the build|sim/sources/bound_grid.cpp|    if (near.empty())|    if (true)"
"The alignment sum missing its last heading|sim/model/steering.hpp|        for (std::size_t k = 0; k < n; ++k)|        for (std::size_t k = 0; k + 1 < n; ++k)"
"The alignment's differences taken the other way round, neighbour minus own heading|sim/model/steering.hpp|            total = total + (ownAngle - headings[k]);|            total = total + (headings[k] - ownAngle);"
"The cohesion's mean offset divided by the count on x only|sim/model/steering.cpp|        offsetY = offsetY / static_cast<double>(count);|"
"A neighbour in line vertically (dx 0) taken for one on the same point, so that it never pushes|sim/model/steering.cpp|    if (distance == 0)|    if (dx == 0)"
"A shared list's own boid left among the later candidates|sim/pass/boid_step.cpp|return {first, mine, mine != end && *mine == self ? mine + 1 : mine, end};|return {first, mine, mine, end};"
"The scan adding a cohesion offset outside the radius|sim/pass/candidate_scan.cpp|    bits &= ~static_cast<std::uint64_t>(0) * static_cast<std::uint64_t>(keep);|    bits &= ~static_cast<std::uint64_t>(0);"
"Every step kept, whatever it moved|sim/pass/candidate_source.hpp|    return !threaded or step <= source.allowanceOf(i) or !isFinite(x, y);|    return true;"
"The tuner's typical pass the slowest of its passes, not the middle one|sim/threads/thread_tuner.cpp|    return sorted[(count - 1) / 2];|    return sorted[count - 1];"
"A try whose passes declined its threads never ended|sim/threads/thread_tuner.cpp|        if (++attempt.declined >= passesPerTry)|        if (++attempt.declined >= passesPerTry * 1000)"
"A held count's passes that declined its threads left untimed, so that no try of more is weighed against them|sim/threads/thread_tuner.cpp|    }<newline>    else if (state == State::holding && threads == rungs[chosen].threads)|    }<newline>    else if (false)"
"A failed try's wait never grown|sim/threads/thread_tuner.cpp|    wait = std::min(waitGrowth * (hopeless ? cutShortGrowth : 1) * wait, longestWait);|    wait = std::min(wait, longestWait);"
"Every helper woken for every job, those beyond its count too|sim/threads/worker_pool.cpp|    for (unsigned t = 0; t < active; ++t)|    for (unsigned t = 0; t < wakes.size(); ++t)"
"An earlier boid still stepping left out of the landing grid's candidates|sim/sources/landing_grid.cpp|        if (!landed(j))|        if (false)"
"The landing grid's cells read without the boids landed in them|sim/sources/landing_grid.cpp|            for (std::uint32_t other = latest[c].load(std::memory_order_acquire); other != none;|            for (std::uint32_t other = none; other != none;"
"The landing grid's cells stretched over the boids thrown far|sim/sources/landing_grid.cpp|    frame = CellFrame::overMost(xs, ys, count, 0, reach, frameScratch);|    frame = CellFrame::over(xs, ys, count, reach);"
"A frame's first row searched only as far as the row reaches, not above it|sim/sources/cell_frame.cpp|    const double top = row == 0 ? -HUGE_VAL : rowTop;|    const double top = rowTop;"
"The tuner weighing a pass with passes of every length of frame|sim/threads/thread_tuner.cpp|    return length * sourceMixes + sources;|    return sources;"
"A mix met on few passes timed by their mean alone|sim/threads/thread_tuner.cpp|    return recent >= recentPasses or time == 0 ? latest : std::min(latest, time);|    return recent >= recentPasses ? latest : time;"
"A move to fewer threads growing the wait before the next try of more|sim/threads/thread_tuner.cpp|            schedule.waitUp = firstWait;|            schedule.waitUp = std::min(waitGrowth * schedule.waitUp, longestWait);"
"The bounded grid taking the passes after one it gave up|sim/sources/bound_source.cpp|    if (!pass.forced && skipsPass())|    if (false)"
"No strays taken before a pass, \`strays::mostBeforePass\` 0|sim/tuning.hpp|constexpr std::size_t mostBeforePass = most / 2;|constexpr std::size_t mostBeforePass = 0;"
"A boid leaving by the left edge brought in at x = height|sim/model/wrap.cpp|        boid.x = width;|        boid.x = height;"
"A boid exactly on the top edge sent to the bottom|sim/model/wrap.cpp|    else if (boid.y < 0)|    else if (boid.y <= 0)"
"A right or middle press in the window taken as a left one|app/application.cpp|        if (event.mouseButton.button == sf::Mouse::Left)|        if (event.mouseButton.button <= sf::Mouse::Middle)|-R ^window_buttons_test\$"
"A press sampled over the window's area counted at once, though its event may follow|app/press_tracker.cpp|        unsure = cursor;|        presses.push_back(cursor);"
"A release never seen: after the first press outside the window, the button is held for good|app/press_tracker.hpp|        mouseHeld = buttonDown;|        mouseHeld = mouseHeld or buttonDown;"
"The carriage return not white space, so that a CRLF line end is a bad reply|app/scale_prompt.cpp|    return c == ' ' or c == '\t' or c == '\n' or c == '\v' or c == '\f' or c == '\r';|    return c == ' ' or c == '\t' or c == '\n' or c == '\v' or c == '\f';"
"A second point taken into the number, 1.5.5 read as 1.55|app/scale_prompt.cpp|        else if (c == '.' && !point && !exponent)|        else if (c == '.' && !exponent)"
"A number cut short by the end of input, 1e, taken as a bad reply|app/scale_prompt.cpp|    return {c == end ? Reading::Ended : Reading::Rejected, 0};|    return {Reading::Rejected, 0};"
"The reader's request left standing after a read, so that it reads ahead of the dialogue|app/console_input.cpp|                state->wanted = false;<newline>|"
"The prompt left in the stream's buffer, unseen while the read waits|app/scale_prompt.cpp|    out << prompt << std::flush;|    out << prompt;|-R ^window_window_test\$"
"The keyboard never handed back to the window once the scale is given|app/console_focus.cpp|    if (terminal != 0 or !focusedOnce)|    if (terminal == 0 && focusedOnce)|-R ^window_desktop_openbox\$"
"The window mapped without asking not to be focused (X11)|app/native_window_x11.cpp|XInternAtom(opened, \"_NET_WM_USER_TIME\", False)|XInternAtom(opened, \"_NET_WM_USER_TIME_UNREAD\", False)|-R ^window_desktop_wayland\$"
"The window manager's close request, which X11 delivers to the window's maker, dropped|app/native_window_x11.cpp|            close = true;|            close = false;|-R ^window_window_test\$"
"The window manager's pings, delivered to the window's maker, left unanswered|app/native_window_x11.cpp|            event.xclient.window = DefaultRootWindow(opened);|            continue;|-R ^window_desktop_openbox\$"
"The console read before the dialogue asks, so that a console's echo lands on the prompt|app/console_input.cpp|(state->wanted && state->bytes.size() < held)|(state->bytes.size() < held)"
"Every SIGPIPE taken for the program's own write, another process's too|app/startup_checks.cpp|    if (info.si_code == SI_USER)<newline>        return info.si_pid == getpid();|    if (info.si_code == SI_USER)<newline>        return true;|-R ^window_streams_test\$"
)

# The prose of the page, around the table the run writes.
page_head() {
    cat <<'EOF'
# Planted faults

Each fault below is one line of the program changed the way a slip would change it: in the
pass, the rules' sums, the wrap, the presses, the console dialogue and its reader, and the
keyboard's focus. Every one must fail some test in a build with the pass's checks on
(`BOIDS_VALIDATE`): as a result that differs from the reference, a check that stops the
pass, or a wrong answer where the shell is tested. The script `scripts/planted-faults.sh`
plants them one at a time in a copy of the tree, runs the tests each needs (the unit tests,
or a window test where only the real program in a window shows the fault), prints what
caught each, and writes this page; it fails if one goes uncaught. When a fault's line
changes, change its entry in the script; the page follows on the next run.
EOF
    echo
    echo "The table names the tests that caught each fault (with the number of cases), as the script"
    echo "printed them on $(date -u +%Y-%m-%d)."
    echo
    echo "| Fault (file) | Caught by |"
    echo "| --- | --- |"
}

page_foot() {
    cat <<'EOF'

The first row had no test before the `StraysAmongThreads` case: three boids at the speed
limit ahead of a slow grid, moving between a quarter and a half of the reach in a pass on 2
to 4 threads. The threads read the strays where they stood when the round began, so only
such a stray, between the halved limit and the whole one, is missed. Which threaded cases
meet a fault of the threads (a step put back without its velocity) varies from run to run.

A right or middle press reaches the program only through the window system, so only a
window test presses one; the focus is the window manager's to give, so a fault there shows
only under a real one, in a real terminal.
EOF
}

# page_cell CAUGHT: the tests as the script printed them, each in code, the six that
# caught the most and how many more.
page_cell() {
    sed 's/, /\n/g' <<<"$1" | awk '
        NR <= 6 { printf "%s`%s` %s", (NR > 1 ? ", " : ""), $1, $2; next }
        { more++; cases += substr($2, 2) }
        END {
            if (more)
                printf ", and %d more %s (%d %s)", more, (more > 1 ? "tests" : "test"), cases,
                    (cases > 1 ? "cases" : "case")
        }'
}

# plant FILE FROM TO: replaces the first FROM in FILE by TO; fails if FROM is not there.
plant() {
    FROM="$2" TO="$3" python3 -c '
import os, sys
path = sys.argv[1]
text = open(path).read()
def unescape(field):
    return field.replace(" or ", " || ").replace("<newline>", "\n")
if unescape(os.environ["FROM"]) not in text:
    sys.exit(1)
open(path, "w").write(text.replace(unescape(os.environ["FROM"]), unescape(os.environ["TO"]), 1))
' "$1"
}

cmake -S "$work/tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBOIDS_VALIDATE=ON \
    -DBUILD_TESTING=ON >/dev/null
uncaught=0
rows=()
for fault in "${faults[@]}"; do
    IFS='|' read -r name file text planted tests <<<"$fault"
    [ -z "$only" ] || [[ "$name" =~ $only ]] || continue
    git show "HEAD:$file" >"$work/tree/$file"
    if ! plant "$work/tree/$file" "$text" "$planted"; then
        echo "NOT PLANTED: $name (the line is gone from $file)"
        rows+=("| $name (\`$(basename "$file")\`) | **not planted**: the line is gone |")
        uncaught=1
        continue
    fi
    # shellcheck disable=SC2206 # the tests' field is ctest's arguments, split as words
    selection=(${tests:--L unit})
    if [ -n "$tests" ]; then
        target=all
    else
        target=boids_unit_tests
    fi
    caught=
    if ! cmake --build "$work/build" --target "$target" -j "$jobs" >"$work/build.log" 2>&1; then
        # A slip the compiler refuses is caught before any test, but it is no test's fault.
        echo "NOT BUILT: $name (see $work/build.log)"
        rows+=("| $name (\`$(basename "$file")\`) | **not built** |")
        git show "HEAD:$file" >"$work/tree/$file"
        uncaught=1
        continue
    fi
    listed=$(ctest --test-dir "$work/build" -N "${selection[@]}")
    if ! grep -q '^ *Test *#' <<<"$listed"; then
        echo "NOT RUN: $name (no test matches ${selection[*]})"
        rows+=("| $name (\`$(basename "$file")\`) | **not run**: no test matches \`${selection[*]}\` |")
        git show "HEAD:$file" >"$work/tree/$file"
        uncaught=1
        continue
    fi
    # A fault that makes a test hang counts as caught by it, once its time is out.
    caught=$({ ctest --test-dir "$work/build" "${selection[@]}" -j "$jobs" --timeout 300 \
        2>/dev/null || true; } |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*(\(Failed\|Subprocess aborted\|Exception\|Timeout\|SEGFAULT\)).*/\1/p' |
        sed -e 's/<.*//' -e 's|^[^/.]*/||' -e 's|/[^/]*$||' | sort | uniq -c | sort -k1,1nr -k2 |
        awk '{printf "%s%s (%d)", sep, $2, $1; sep=", "}')
    git show "HEAD:$file" >"$work/tree/$file"
    if [ -z "$caught" ]; then
        echo "UNCAUGHT: $name"
        rows+=("| $name (\`$(basename "$file")\`) | **uncaught** |")
        uncaught=1
    else
        echo "$name: $caught"
        rows+=("| $name (\`$(basename "$file")\`) | $(page_cell "$caught") |")
    fi
done

if [ -z "$only" ]; then
    { page_head; printf '%s\n' "${rows[@]}"; page_foot; } >docs/planted-faults.md
    echo "wrote docs/planted-faults.md"
fi
exit "$uncaught"
