#!/usr/bin/env bash
# Fuzzes the readers of outside data (host state, preset documents) for a bounded time.
# Builds the libFuzzer targets in build-fuzz with clang and the address and undefined-behaviour
# sanitizers, then runs each on a scratch copy of its seed corpus (the corpus in the tree stays
# as it is). Any sanitizer report (undefined behaviour included) stops the fuzzer and fails the
# run; crashing inputs land in build-fuzz/artifacts/<fuzzer>/.
#
# Usage: tools/fuzz.sh [seconds per fuzzer, default 60]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
    apt-get update
    apt-get install -y clang
fi

# Some releases ship the fuzzer runtime in a package of its own.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput (const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
    version="$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)"
    apt-get install -y "libclang-rt-${version}-dev"
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTINDRA_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDRA_BUILD_BENCHMARKS=OFF

# One build at a time on this machine.
flock /tmp/tindra-build.lock cmake --build "$build" -j2 --target tindra_fuzz_state tindra_fuzz_presets

# The build already makes every report fatal; this keeps a run of an older build honest too.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
for name in state presets; do
    work="$probe/corpus-$name"
    mkdir -p "$work" "$build/artifacts/$name"
    cp "$root/tests/fuzz/corpus/$name/"* "$work/"

    echo "=== fuzzing $name for ${seconds}s"
    "$build/tests/fuzz/tindra_fuzz_$name" "$work" \
        -dict="$root/tests/fuzz/json.dict" \
        -max_total_time="$seconds" \
        -max_len=131072 \
        -timeout=10 \
        -rss_limit_mb=4096 \
        -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name/" || status=1
done

exit "$status"
