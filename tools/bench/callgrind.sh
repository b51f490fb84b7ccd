#!/usr/bin/env bash
# Instructions per stereo output frame spent in processBlock, busy in blocks of
# 128 and 1024 frames, busy with the hat choke on, busy with every lane's sound shaped (tune,
# decay, filter, drive), busy with every lane on its own output (multiout), busy with chances,
# repeats and nudges on many steps (groove) and idle in blocks of 128, counted by callgrind
# (deterministic, unlike wall-clock time). The shaped figure is reported against a budget of its own.
#
# The busy figures play every untuned voice from its sound's copy rendered for the host rate
# (RenderedSound) rather than interpolating it, and count the lane equalisers at eight channels per instruction, which is what
# a processor with AVX runs (valgrind reports AVX wherever the host has it); without AVX they
# run four per instruction and the busy chain costs about 110 instructions a frame more.
#
#   tools/bench/callgrind.sh [build-dir] [blocks]
#
# blocks counts 128-frame blocks; the 1024-frame run plays as many frames.
# Needs valgrind and a built tindra_bench_render. Exits non-zero when a figure is
# over its budget. KEEP=1 keeps the callgrind.out files for callgrind_annotate.
set -euo pipefail

build_dir="${1:-build}"
blocks="${2:-2000}"
bench="$build_dir/tools/bench/tindra_bench_render"

busy_budget=360   # about 309 (busy, groove), 343 (multiout): untuned voices read their sounds' rendered copies, equalisers eight channels wide
idle_budget=3     # stopped with nothing sounding: a block at rest is silence and a few scene stores
shaped_budget=${SHAPED_BUDGET:-8500}

if [[ ! -x "$bench" ]]; then
    echo "missing $bench: cmake --build $build_dir --target tindra_bench_render" >&2
    exit 2
fi
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 2; }

work="$(mktemp -d)"
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$work"' EXIT

status=0
for run in busy:128 busy:1024 choke:128 shaped:128 multiout:128 groove:128 idle:128; do
    mode="${run%%:*}"
    frames_per_block="${run##*:}"
    run_blocks=$(( blocks * 128 / frames_per_block ))
    (( run_blocks > 0 )) || run_blocks=1
    name="$mode-$frames_per_block"
    out="$work/callgrind.out.$name"
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$bench" "--callgrind-$mode" "$run_blocks" "$frames_per_block" > "$work/$name.log" 2> "$work/$name.valgrind.log"

    instructions="$(awk '/^(summary|totals):/ { print $2; exit }' "$out")"
    case $mode in
        idle) budget=$idle_budget ;;
        shaped) budget=$shaped_budget ;;
        *) budget=$busy_budget ;;
    esac
    per_frame="$(awk -v i="$instructions" -v f="$((run_blocks * frames_per_block))" 'BEGIN { printf "%.1f", i / f }')"
    verdict="$(awk -v p="$per_frame" -v b="$budget" 'BEGIN { print (p <= b) ? "within" : "OVER" }')"

    echo "$mode, $frames_per_block-frame blocks: $per_frame instructions/frame ($instructions over $run_blocks blocks; budget $budget: $verdict)  [$(head -n1 "$work/$name.log")]"
    [[ $verdict == within ]] || status=1
    [[ "${KEEP:-0}" == 1 ]] && echo "  callgrind_annotate $out"
done

exit $status
