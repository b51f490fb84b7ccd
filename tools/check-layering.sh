#!/usr/bin/env bash
# The build's layers, checked on the sources: the engine and the preset store include nothing
# of the editor or its pages, and no page includes the editor window's header (pages reach the
# window through tabs/PageContext.h only). Prints each offending include; exits non-zero if any.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
report() {
    while IFS= read -r line; do
        echo "$1: $line"
        status=1
    done
}

report "engine or presets includes the editor" < <(grep -rnE '^\s*#\s*include\s*[<"](editor|tabs)/' engine presets || true)
report "a page includes the editor window" < <(grep -rnE '^\s*#\s*include\s*[<"]editor/TindraAudioProcessorEditor\.h' tabs || true)
report "the preset store includes the processor" < <(grep -rnE '^\s*#\s*include\s*[<"]engine/TindraAudioProcessor\.h' presets || true)

[[ $status -eq 0 ]] && echo "layering: engine/ and presets/ see no editor code; tabs/ see no editor window"
exit $status
