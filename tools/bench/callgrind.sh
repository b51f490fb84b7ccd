#!/usr/bin/env bash
# Instructions per stereo output frame spent in processBlock, busy in blocks of
# 128 and 1024 frames, busy with the hat choke on, busy with every lane's sound shaped (tune,
# decay, filter, drive), busy with every lane on its own output (multiout) or half of them (split), busy with chances,
# repeats and nudges on many steps (groove) and idle in blocks of 128, counted by callgrind
# (deterministic, unlike wall-clock time). The shaped figure is reported against a budget of its own.
#
# The busy figures play every untuned voice from its sound's copy rendered for the host rate
# (RenderedSound) rather than interpolating it, and count the lane equalisers at eight channels
# per instruction and the master equaliser as one eight-wide pipeline, which is what a processor
# with AVX2 runs (valgrind reports AVX2 wherever the host has it). Without AVX the lane
# equalisers run four channels per instruction (about 110 instructions a frame more), and
# without AVX2 the master equaliser runs left and right side by side (about 30 more).
# In multiout every lane plays on its own output, so the main output is silent and the master
# bus rests; in split the first four lanes play on their own outputs and the other four through
# the master bus.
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

busy_budget=300   # about 278 (busy, groove), 229 (multiout) and 298 (split) where the processor has AVX2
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
for run in busy:128 busy:1024 choke:128 shaped:128 multiout:128 split:128 groove:128 idle:128; do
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
