#!/usr/bin/env bash
# CPU cost of an editor page on screen (default: the Mixer page with all nine meters
# moving) next to an empty JUCE window, each under its own Xvfb display, with the same
# processor playing from a real-time audio thread in both.
#
#   tools/bench/page-cpu.sh [build-dir] [seconds] [page] [runs]
#
# Prints, per run, the program's CPU (% of a core) and the X server's, then the medians
# and the page's cost above the empty window. Exits non-zero when the median cost of the
# program exceeds BUDGET (default 5) %. On a busy machine single runs scatter; use several.
set -euo pipefail

build_dir="${1:-build}"
seconds="${2:-20}"
page="${3:-Mixer}"
runs="${4:-3}"
budget="${BUDGET:-5}"
program="$build_dir/tools/bench/tindra_page_cpu"

if [[ ! -x "$program" ]]; then
    echo "missing $program: cmake --build $build_dir --target tindra_page_cpu" >&2
    exit 2
fi
command -v Xvfb > /dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

ticks_per_second="$(getconf CLK_TCK)"

xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2> /dev/null || true' EXIT

# Runs the program under a fresh Xvfb on a free display; prints "<program %> <X server %>".
measure() {
    local number_file
    number_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$number_file" > /dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [[ -s "$number_file" ]] && break; sleep 0.1; done
    local display=":$(head -1 "$number_file")"
    rm -f "$number_file"

    local before after line started elapsed
    before="$(awk '{ print $14 + $15 }' "/proc/$xvfb/stat")"
    started="$(date +%s.%N)"
    line="$(DISPLAY="$display" "$program" --seconds "$seconds" "$@" | tail -1)"
    elapsed="$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')"
    after="$(awk '{ print $14 + $15 }' "/proc/$xvfb/stat")"
    kill "$xvfb"
    wait "$xvfb" 2> /dev/null || true
    xvfb=""

    local program_pct server_pct
    program_pct="$(sed -E 's/.*: ([0-9.]+) %.*/\1/' <<< "$line")"
    server_pct="$(awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$elapsed" 'BEGIN { printf "%.2f", 100 * t / hz / s }')"
    echo "$program_pct $server_pct"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

ep=(); es=(); pp=(); ps=()
for run in $(seq "$runs"); do
    read -r a b < <(measure --empty)
    read -r c d < <(measure --page "$page")
    ep+=("$a"); es+=("$b"); pp+=("$c"); ps+=("$d")
    echo "run $run: empty window $a % (X server $b %), $page page $c % (X server $d %) of a core"
done

empty_program="$(printf '%s\n' "${ep[@]}" | median)"
empty_server="$(printf '%s\n' "${es[@]}" | median)"
page_program="$(printf '%s\n' "${pp[@]}" | median)"
page_server="$(printf '%s\n' "${ps[@]}" | median)"
awk -v p="$page_program" -v e="$empty_program" -v ps="$page_server" -v es="$empty_server" -v b="$budget" -v page="$page" 'BEGIN {
    d = p - e; ds = ps - es
    printf "medians: empty window %.2f %%, %s page %.2f %%; the page above the empty window: program %.2f %%, with the X server %.2f %% (budget %s %%)\n", e, page, p, d, d + ds, b
    exit (d > b) ? 1 : 0
}'
