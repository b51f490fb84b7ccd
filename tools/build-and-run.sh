#!/usr/bin/env bash
# Builds Tindra (Release), installs the VST3 and LV2 bundles for this user and starts the standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Tindra_All tindra-render

artefacts=build/Tindra_artefacts/Release
mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/Tindra.vst3 ~/.lv2/Tindra.lv2
cp -r "$artefacts/VST3/Tindra.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Tindra.lv2" ~/.lv2/
echo "Installed ~/.vst3/Tindra.vst3 and ~/.lv2/Tindra.lv2"

app="$PWD/$artefacts/Standalone/Tindra"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Tindra is installed; no display here, so start the app from a desktop session with: $app"
    exit 0
fi
exec "$app"
