#!/usr/bin/env bash
# Proves that two builds of Tindra behave the same: every system preset bounced by tindra-render
# (WAV, MIDI file, stems), and tindra-proof's states, undo round trips, user-preset file and
# raw float renders of presets and edited states, compared byte for byte.
#
#   tools/proof/redesign-proof.sh BUILD_BEFORE BUILD_AFTER
#
# Prints one line per file that differs and exits non-zero when any does. With NEW_PARAMS set
# to a regular expression, a JSON file that differs only by "params" entries whose names match it
# (parameters the second build added, at their defaults) is reported as "same but for new
# parameters" and does not count as a difference. Files only the second build writes are listed.
# With TOLERANCE set (e.g. TOLERANCE=1e-6), audio files (raw float renders and WAVs) are instead
# compared sample by sample by compare-audio.py, which prints each one's largest difference; an
# audio file within the tolerance does not count as a difference.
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
    if [[ -n "${TOLERANCE:-}" && ( "$rel" == *.f32 || "$rel" == *.wav ) ]]; then
        continue
    fi
    if ! cmp -s "$file" "$work/after/$rel"; then
        if [[ -n "${NEW_PARAMS:-}" && "$rel" == *.json ]] && python3 - "$file" "$work/after/$rel" "$NEW_PARAMS" <<'PY'
import json, re, sys
new = re.compile(sys.argv[3])
def strip(node):
    if isinstance(node, dict):
        return {k: strip(v) for k, v in node.items()
                if not (isinstance(v, (int, float)) and not isinstance(v, bool) and new.fullmatch(k))}
    if isinstance(node, list):
        return [strip(v) for v in node]
    return node
before, after = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
sys.exit(0 if strip(before) == strip(after) else 1)
PY
        then
            echo "same but for new parameters: $rel"
            continue
        fi
        echo "differs: $rel"
        status=1
    fi
done < <(find "$work/before" -type f ! -path "*/home/*" -print0)
if [[ -n "${TOLERANCE:-}" ]]; then
    python3 "$(dirname "$0")/compare-audio.py" "$work/before" "$work/after" "$TOLERANCE" || status=1
fi
extra="$(cd "$work/after" && find . -type f ! -path "./home/*" | wc -l)"
while IFS= read -r -d '' file; do
    rel="${file#"$work/after/"}"
    [[ -e "$work/before/$rel" ]] || echo "only in the second build: $rel"
done < <(find "$work/after" -type f ! -path "*/home/*" -print0 | sort -z)
[[ "$extra" -eq "$count" ]] || { echo "the second build wrote $extra files, the first $count"; status=1; }
echo "$count files compared: $([[ $status -eq 0 ]] && echo identical || echo DIFFERENT)"
exit $status
