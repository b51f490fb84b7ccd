#!/usr/bin/env bash
# Proves that two builds of Tindra behave the same: every system preset bounced by tindra-render
# (WAV, MIDI file, stems), and tindra-proof's states, undo round trips, user-preset file and
# raw float renders of presets and edited states, compared byte for byte.
#
#   tools/proof/redesign-proof.sh BUILD_BEFORE BUILD_AFTER
#
# Prints one line per file that differs and exits non-zero when any does.
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 BUILD_BEFORE BUILD_AFTER" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

produce() {
    local build="$1" out="$2"
    mkdir -p "$out/render" "$out/home/.config"
    # User presets and settings go to a home folder of the run's own.
    export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
    "$build/tools/proof/tindra-proof" "$out/proof"
    local names
    mapfile -t names < <(python3 - "$out/proof" <<'PY'
import json, pathlib, sys
ids = sorted(p.name[:-len("-applied.json")] for p in pathlib.Path(sys.argv[1]).glob("*-applied.json"))
print("\n".join(ids))
PY
)
    for id in "${names[@]}"; do
        "$build/tools/render/tindra-render" --preset "$id" --bars 4 --quiet \
            --out "$out/render/$id.wav" --midi "$out/render/$id.mid" --stems "$out/render/$id-stems" > /dev/null
    done
}

produce "$1" "$work/before"
produce "$2" "$work/after"

status=0
count=0
while IFS= read -r -d '' file; do
    rel="${file#"$work/before/"}"
    count=$((count + 1))
    if ! cmp -s "$file" "$work/after/$rel"; then
        echo "differs: $rel"
        status=1
    fi
done < <(find "$work/before" -type f ! -path "*/home/*" -print0)
extra="$(cd "$work/after" && find . -type f ! -path "./home/*" | wc -l)"
[[ "$extra" -eq "$count" ]] || { echo "the second build wrote $extra files, the first $count"; status=1; }
echo "$count files compared: $([[ $status -eq 0 ]] && echo identical || echo DIFFERENT)"
exit $status
