#!/usr/bin/env bash
# Regenerates the pictures of the user manual (docs/images/*.png) from the real editor,
# rendered offscreen by tindra-screenshot. Run it after changing a page, then rebuild so
# the bundles get the new pictures:
#
#   tools/manual-images.sh [BUILD_DIR]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
cmake --build "$build" --target tindra-screenshot
shot="$build/tools/screenshot/tindra-screenshot"
images=docs/images
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$images"

# take NAME SOURCE_PNG ARGS...: renders with ARGS into a fresh folder and keeps SOURCE_PNG as NAME.
take() {
    local name="$1" source="$2"
    shift 2
    rm -rf "$scratch/out"
    "$shot" "$scratch/out" --scale 1 "$@" > /dev/null
    cp "$scratch/out/$source" "$images/$name"
    echo "$images/$name"
}

take grid.png            plugin-light-1x-grid.png        --wrapper plugin --theme light --page Grid --preset "Techno 1"
take grid-polyrhythm.png plugin-light-1x-grid.png        --wrapper plugin --theme light --page Grid --preset "Techno 1" --polyrhythm
take grid-drop.png       plugin-light-1x-grid.png        --wrapper plugin --theme light --page Grid --preset "Techno 1" --drop-hover
take grid-groove.png     plugin-light-1x-grid.png        --wrapper plugin --theme light --page Grid --preset "Broken Beat"
take grid-light.png      plugin-light-1x-grid.png        --wrapper plugin --theme light --page Grid --preset "Trap Rolls"
take grid-dark.png       plugin-dark-1x-grid.png         --wrapper plugin --theme dark --page Grid --preset "Broken Beat"
take arranger.png        plugin-light-1x-arranger.png    --wrapper plugin --theme light --page Arranger --preset "Techno 1" --play 2.2
take samples.png         plugin-light-1x-samples.png     --wrapper plugin --theme light --page Samples --preset "Techno 1"
take samples-drop.png    plugin-light-1x-samples.png     --wrapper plugin --theme light --page Samples --preset "Techno 1" --drop-hover
take samples-shaping.png plugin-light-1x-samples.png     --wrapper plugin --theme light --page Samples --preset "Dark Drive"
take samples-missing.png plugin-light-1x-samples.png     --wrapper plugin --theme light --page Samples --missing-sample
take mixer.png           plugin-light-1x-mixer.png       --wrapper plugin --theme light --page Mixer --preset "Techno 1" --play 2.2
take settings.png        plugin-light-1x-settings.png    --wrapper plugin --theme light --page Settings --preset "Techno 1" --polyrhythm
take settings-standalone.png standalone-dark-1x-settings.png --wrapper standalone --theme dark --page Settings --play 1
