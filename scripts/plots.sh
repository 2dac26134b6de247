#!/bin/bash
# Draws the benchmarks' plots, as PNG, from their own output (scripts/bench.sh keeps it):
#
#   bash scripts/plots.sh PASS_OUTPUT WINDOW_OUTPUT OUT_FOLDER [STALL_TRACE]
#
# PASS_OUTPUT is what boids_bench printed, WINDOW_OUTPUT what boids_window_bench printed.
# Writes pass-times.png (ms per pass against boids, log-log), thread-limit.png (the
# automatic threads' gain against the threads' limit) and window-frames.png (frames per
# second in the window against boids). STALL_TRACE, where given, is the trace of the stall
# flight (BOIDS_BENCH_TRACE=FILE boids_bench --stall): stall-flight.png, ms per pass against
# passes since the stall, a line per stall, for 20,000 boids at scale 1 and 50,000 at 0.25.
# With "-" for both outputs, only the stall flight's plot is drawn. Needs gnuplot.
set -euo pipefail
pass=$1
window=$2
out=$3
# Both "-": the stall flight's plot alone.
stall_only=false
if [[ "$pass" == - && "$window" == - ]]; then
    stall_only=true
    pass=/dev/null
    window=/dev/null
fi
stall_trace=${4:-}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Markdown rows split at '|': a table of N columns gives N + 2 fields. "2.3 (8)" is a
# time with its thread count; "-" is a figure not measured.
number() { echo "${1%% (*}" | tr -d ' ' | sed 's/^-$/NaN/'; }
while IFS='|' read -r _ boids scale ref one _ _ auto _ gain limit _; do
    boids=$(number "$boids")
    [[ "$boids" =~ ^[0-9]+$ ]] || continue
    printf '%s %s %s %s %s %s %s\n' "$boids" "$(number "$scale")" "$(number "$ref")" \
        "$(number "$one")" "$(number "$auto")" "$(number "$gain")" "$(number "$limit")"
done < <(awk -F'|' 'NF == 18' "$pass") > "$data/detail"
while IFS='|' read -r _ boids scale _ fed _; do
    boids=$(number "$boids")
    [[ "$boids" =~ ^[0-9]+$ ]] || continue
    printf '%s %s %s\n' "$boids" "$(number "$scale")" "$(number "$fed")"
done < <(awk -F'|' 'NF == 14' "$pass") > "$data/situation"
# At scale 1: boids, reference, one thread, automatic, fed back.
join <(awk '$2 == 1 { print $1, $3, $4, $5 }' "$data/detail" | sort -k1,1) \
    <(awk '$2 == 1 { print $1, $3 }' "$data/situation" | sort -k1,1) | sort -n > "$data/times"
awk '{ print ($2 == 1 ? $1 : $1 "@" $2), $6, $7 }' "$data/detail" > "$data/limits"
for machine in idle busy; do
    for threads in 1 automatic; do
        awk -F'|' -v m="$machine" -v t="$threads" 'NF == 10 {
            gsub(/ /, "", $2); gsub(/ /, "", $3); gsub(/ /, "", $4); gsub(/ /, "", $5)
            if ($3 == m && $4 == t) print $2, $5 }' "$window" > "$data/window-$machine-$threads"
    done
done

mkdir -p "$out"
$stall_only || gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 font "sans,13" background "white" noenhanced
set key top left
set grid

set output "$out/pass-times.png"
set title "The update pass on formed flocks at scale 1, 5 ms frames"
set xlabel "boids"
set ylabel "ms per pass"
set logscale xy
plot "$data/times" using 1:2 with linespoints lw 2 title "reference (every boid scans all)", \
     "" using 1:3 with linespoints lw 2 title "one thread", \
     "" using 1:4 with linespoints lw 2 title "automatic threads", \
     "" using 1:5 with linespoints lw 2 title "automatic, frame time fed back"

set output "$out/thread-limit.png"
unset logscale
set title "What the threads gain, and the most a schedule of whole steps could"
set xlabel "boids (@ the scale, where not 1)"
set ylabel "times faster than one thread"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set yrange [0:*]
plot "$data/limits" using 2:xtic(1) title "automatic threads' gain", \
     "" using 3 title "threads' limit for whole steps (work / span)"

set output "$out/window-frames.png"
set style data linespoints
set title "Frames per second in the window (Xvfb, software OpenGL)"
set xlabel "boids"
set ylabel "frames per second"
set logscale x
plot "$data/window-idle-1" using 1:2 lw 2 title "idle machine, one thread", \
     "$data/window-idle-automatic" using 1:2 lw 2 title "idle machine, automatic threads", \
     "$data/window-busy-1" using 1:2 lw 2 title "busy machine, one thread", \
     "$data/window-busy-automatic" using 1:2 lw 2 title "busy machine, automatic threads"
GNUPLOT

if [[ -n "$stall_trace" ]]; then
    # One panel per flock, one line per stall; the settled passes before it are negative.
    panels=""
    for flock in "20000 1" "50000 0.25"; do
        read -r boids scale <<<"$flock"
        lines=""
        for stall in $(awk -F, -v b="$boids" -v s="$scale" 'NR > 1 && $1 == b && $2 == s { print $3 }' \
            "$stall_trace" | sort -gu); do
            file="$data/stall-$boids-$scale-$stall"
            awk -F, -v b="$boids" -v s="$scale" -v t="$stall" \
                'NR > 1 && $1 == b && $2 == s && $3 == t { print $4, $6 }' "$stall_trace" > "$file"
            lines+="${lines:+, }\"$file\" using 1:2 with lines lw 2 title \"stall $stall s\""
        done
        [[ -n "$lines" ]] || continue
        panels+="set title \"$boids boids at scale $scale, automatic threads, frame time fed back\""$'\n'
        panels+="plot $lines"$'\n'
    done
    if [[ -n "$panels" ]]; then
        count=$(grep -c '^plot' <<<"$panels")
        gnuplot <<GNUPLOT
set terminal pngcairo size 900,$((420 * count)) font "sans,13" background "white" noenhanced
set output "$out/stall-flight.png"
set multiplot layout $count,1
set key top left
set grid
set logscale y
set xlabel "passes since the stall (the stall's own pass is 0)"
set ylabel "ms per pass"
$panels
unset multiplot
GNUPLOT
    fi
fi
echo "plots written to $out"
