#!/usr/bin/env bash
# Installs what Tindra builds and tests with on Debian 12, skipping what is already there.
set -euo pipefail

# Build: compiler, JUCE and the codecs it links; JACK's headers for the standalone's
# JACK support (the library itself is loaded at run time); python3 turns the manual into
# HTML. Tests: GoogleTest, Google Benchmark, valgrind (callgrind's header), lilv for LV2
# discovery, and for the standalone's end-to-end tests a virtual display, window tools,
# a font and JACK, and gdb to show where the app waits should it fail to quit.
packages=(build-essential cmake pkg-config ccache juce-modules-source lv2-dev lilv-utils
          libgtest-dev libbenchmark-dev libflac-dev libvorbis-dev libogg-dev libjack-jackd2-dev
          valgrind xvfb xauth xdotool x11-utils fonts-dejavu-core jackd2 gdb python3 "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
