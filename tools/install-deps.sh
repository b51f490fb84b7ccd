#!/usr/bin/env bash
# Installs what Tindra builds and tests with on Debian 12, skipping what is already there.
set -euo pipefail

packages=(build-essential cmake pkg-config ccache juce-modules-source lv2-dev lilv-utils
          libgtest-dev libbenchmark-dev libflac-dev libvorbis-dev libogg-dev "$@")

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
