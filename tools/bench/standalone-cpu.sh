#!/usr/bin/env bash
# CPU of the standalone app under a virtual display (JACK's dummy back end as the sound
# card), as percent of one core over SECONDS, beside an empty JUCE standalone app of the
# same window size measured the same way:
#
#   tools/bench/standalone-cpu.sh [build-dir] [seconds] [runs]
#
# Prints, per run, the empty app idling, Tindra idling and Tindra playing the Grid page
# at 120 BPM, then the medians and Tindra's figures above the empty app.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${1:-build}"
seconds="${2:-30}"
runs="${3:-3}"

cmake -S . -B "$build" -DTINDRA_CPU_REFERENCE=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target Tindra_Standalone EmptyReference_Standalone tindra-standalone-driver > /dev/null

driver="$build/tests/tindra-standalone-driver"
tindra="$build/Tindra_artefacts/Release/Standalone/Tindra"
empty="$build/tools/bench/empty-standalone/EmptyReference_artefacts/Release/Standalone/EmptyReference"

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

e=(); i=(); p=()
for run in $(seq "$runs"); do
    e+=("$("$driver" cpu "$empty" "$seconds")")
    i+=("$("$driver" cpu "$tindra" "$seconds")")
    p+=("$("$driver" cpu "$tindra" "$seconds" play)")
    echo "run $run: empty ${e[-1]} %, Tindra idle ${i[-1]} %, Tindra playing ${p[-1]} %"
done

me="$(printf '%s\n' "${e[@]}" | median)"
mi="$(printf '%s\n' "${i[@]}" | median)"
mp="$(printf '%s\n' "${p[@]}" | median)"
awk -v e="$me" -v i="$mi" -v p="$mp" 'BEGIN {
    printf "median over the runs: empty %.2f %%, Tindra idle %.2f %% (%+.2f), Tindra playing %.2f %% (%+.2f) of one core\n", e, i, i - e, p, p - e }'
