#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threading tests under ThreadSanitizer, each in a build folder of its own.
# Usage: tools/sanitizers.sh [address|thread ...]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(address thread)

for kind in "${kinds[@]}"; do
    dir="build-$kind"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDRA_SANITIZE="$kind" -DTINDRA_BUILD_BENCHMARKS=OFF
    cmake --build "$dir" -j"$(nproc)" --target tindra_tests
    case "$kind" in
        address)
            ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$PWD/tools/ubsan.supp" \
                "$dir/tests/tindra_tests" ;;
        thread)
            TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
                "$dir/tests/tindra_tests" --gtest_filter='Concurrency*:*Thread*:*Concurrent*:*WhileAudioRuns*:*Restore*' ;;
    esac
done
