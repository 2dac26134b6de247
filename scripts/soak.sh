#!/bin/bash
# Flies the real program for a long time in a virtual X server and records its resident
# memory every 30 s, split by where it lives, then plots it:
#
#   bash scripts/soak.sh [MINUTES] [BOIDS]
#
# (60 minutes and 2,000 boids if not given; the boids beyond the first 100 are clicked in.)
# Writes build/soak/NAME.tsv and build/soak/NAME.png, NAME being SOAK_NAME or "soak";
# `soak.sh --plot NAME` draws the plot again from the table.
# SOAK_ENV adds environment to the program, to try a cause, for example
# SOAK_ENV="GLIBC_TUNABLES=glibc.malloc.arena_max=1" SOAK_NAME=one-arena.
#
# The columns, in kB: rss (all of it), heap (the main thread's malloc heap), arenas (the
# other threads' malloc arenas: anonymous writable mappings aligned to glibc's 64 MiB
# arena size), anon (every other anonymous mapping: thread stacks, large allocations,
# the GL driver's buffers) and files (mapped files: code, data, shared memory).
set -euo pipefail
cd "$(dirname "$0")/.."

# plot NAME: draws build/soak/NAME.png from build/soak/NAME.tsv: each column's growth since
# the first sample (the code and data mapped from files dwarf what changes).
plot() {
    command -v gnuplot >/dev/null || return 0
    local growth
    growth=$(mktemp)
    awk -F'\t' 'NR == 1 { print; next }
        NR == 2 { for (c = 2; c <= NF; ++c) first[c] = $c }
        { line = $1; for (c = 2; c <= NF; ++c) line = line "\t" ($c - first[c]); print line }' \
        "build/soak/$1.tsv" >"$growth"
    gnuplot <<PLOT
set terminal pngcairo size 900,500 font ",11"
set output "build/soak/$1.png"
set title "Resident memory grown since the first sample ($(awk -F'\t' 'NR == 2 { print int($2 / 1024) }' "build/soak/$1.tsv") MB), by where it lives"
set xlabel "minutes"
set ylabel "MB"
set key outside right
set grid
plot for [column=2:6] "$growth" using (\$1 / 60):(column(column) / 1024) \
    with lines linewidth 2 title columnheader(column)
PLOT
    rm -f "$growth"
    echo "plot: build/soak/$1.png"
}

# --plot NAME: only the plot, of a table a soak left.
[ "${1:-}" = --plot ] && { plot "$2"; exit; }

if [ "${1:-}" != --inside ]; then
    bash scripts/install-deps.sh bench
    cmake --preset release -DBUILD_TESTING=OFF >/dev/null
    cmake --build --preset release --target boids -j "$(nproc)"
    mkdir -p build/soak
    exec xvfb-run -a -s "-screen 0 1024x1024x24 -nolisten tcp" bash "$0" --inside "$@"
fi
shift
minutes=${1:-60}
boids=${2:-2000}
name=${SOAK_NAME:-soak}
table=build/soak/$name.tsv

work=$(mktemp -d)
mkfifo "$work/in"
# shellcheck disable=SC2086 # SOAK_ENV is a list of NAME=VALUE words
env ${SOAK_ENV:-} build/release/bin/boids <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

window=
for _ in $(seq 200); do
    window=$(xdotool search --name '^Boids$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "soak: no window titled Boids" >&2; exit 1; }
xdotool windowmove --sync "$window" 0 0
printf '1\n' >&3

# The flock is the program's own 100 plus one boid a click, spread over the window.
clicks=()
RANDOM=11
for _ in $(seq $((boids - 100))); do
    clicks+=(mousemove --window "$window" $((20 + RANDOM % 760)) $((20 + RANDOM % 560))
        click 1 sleep 0.01)
done
[ ${#clicks[@]} -eq 0 ] || xdotool "${clicks[@]}"

# One line of the table: where the resident memory lives, from the kernel's own map.
sample() {
    awk -v seconds="$1" '
        /^[0-9a-f]+-[0-9a-f]+ / {
            split($1, range, "-")
            kind = "anon"
            if ($6 == "[heap]") kind = "heap"
            else if ($6 ~ /^\//) kind = "files"
            else if ($6 == "" && $2 ~ /^rw/ && range[1] ~ /[048c]000000$/) kind = "arenas"
            next
        }
        /^Rss:/ { kb[kind] += $2; total += $2 }
        END {
            printf "%d\t%d\t%d\t%d\t%d\t%d\n", seconds, total, kb["heap"], kb["arenas"],
                kb["anon"], kb["files"]
        }' "/proc/$pid/smaps"
}

printf 'seconds\trss\theap\tarenas\tanon\tfiles\n' >"$table"
started=$(date +%s)
end=$((started + minutes * 60))
while :; do
    kill -0 "$pid" 2>/dev/null || { echo "soak: the program ended" >&2; cat "$work/err" >&2; exit 1; }
    sample $(($(date +%s) - started)) | tee -a "$table"
    [ "$(date +%s)" -lt "$end" ] || break
    sleep 30
done
kill "$pid"
wait "$pid" || true

plot "$name"
echo "table: $table"
