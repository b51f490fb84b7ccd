#!/usr/bin/env bash
# End to end, in the standalone app on a virtual display: the Samples page's eject
# button opens the "Load sample (.wav)" dialog without freezing the app, cancelling
# it leaves the app running and the slots as they were (checked in the state the app
# saves when it is closed), and the dialog can be opened again afterwards.
#
#   file-chooser-test.sh PATH_TO_STANDALONE_APP
set -euo pipefail

app="$(realpath "$1")"
[ -x "$app" ] || { echo "no app at $1"; exit 1; }

# Run the rest inside a private X server.
if [ -z "${TINDRA_UNDER_XVFB:-}" ]; then
    exec env TINDRA_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

home="$(mktemp -d)"
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$home/app.log" ] && sed -n 1,20p "$home/app.log"; exit 1; }

# Waits up to $1 seconds for a visible window whose name matches $2; prints its id.
wait_for_window() {
    local deadline=$((SECONDS + $1)) id=""
    while [ $SECONDS -lt $deadline ]; do
        id="$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

wait_for_no_window() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        xdotool search --onlyvisible --name "$2" > /dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

"$app" > "$home/app.log" 2>&1 &
pid=$!

win="$(wait_for_window 30 '^Tindra$')" || fail "the app's window did not appear"
sleep 1   # let the first paint and the audio device settle
eval "$(xdotool getwindowgeometry --shell "$win")"   # X, Y, WIDTH, HEIGHT

# The editor opens at 961 x 669, scaled from its 1012 x 704 layout; the window adds a
# border on the left, right and bottom and the title bar on top.
border=$(( (WIDTH - 961) / 2 ))
top=$(( HEIGHT - 669 - border ))
# Screen position of a point of the editor's layout.
at() { awk -v x="$1" -v y="$2" -v ox="$((X + border))" -v oy="$((Y + top))" \
           'BEGIN { s = 961 / 1012; printf "%d %d", ox + x * s, oy + y * s }'; }
click() { xdotool mousemove $(at "$1" "$2") click 1; sleep 0.4; }

# The kick's slot 2 eject button: page top 86 (tabs at 48 plus the 38 tab bar), cell
# (288, 483) 158 wide, button 22 x 22 at (cell right - 30, cell top + 15).
eject_x=427 eject_y=595

# Find the Samples tab: try points along the tab bar from the left; on the Grid and
# Arranger pages the eject point holds nothing that reacts to a click.
dialog=""
for tab_x in 150 175 200 225 250 275 300; do
    click "$tab_x" 71
    click "$eject_x" "$eject_y"
    if dialog="$(wait_for_window 3 'Load sample')"; then break; fi
done
[ -n "$dialog" ] || fail "the eject button opened no file dialog"
echo "file dialog open (tab found at x $tab_x)"

kill -0 "$pid" || fail "the app died when the dialog opened"

# Cancel with Escape: the dialog goes and the app carries on.
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key --window "$dialog" Escape
sleep 0.3
if ! wait_for_no_window 5 'Load sample'; then
    # Some dialogs take Escape only with the pointer inside.
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    xdotool key Escape
    wait_for_no_window 5 'Load sample' || fail "the dialog did not close on Escape"
fi
echo "dialog cancelled"
kill -0 "$pid" || fail "the app died when the dialog was cancelled"

# The app still answers: the dialog opens again, and is cancelled again.
eval "$(xdotool getwindowgeometry --shell "$win")"
click "$eject_x" "$eject_y"
dialog="$(wait_for_window 5 'Load sample')" || fail "the app did not answer a second click"
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key --window "$dialog" Escape
wait_for_no_window 5 'Load sample' || { eval "$(xdotool getwindowgeometry --shell "$dialog")";
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Escape; wait_for_no_window 5 'Load sample'; } \
    || fail "the second dialog did not close"
echo "dialog opened and cancelled a second time"

# Close the app with its title-bar close button (top right), which saves its state.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH - border - 12)) $((Y + border + 12)) click 1
# While waiting, nudge the pointer by a pixel now and then as a resting hand does: the
# framework's X11 loop wakes only on new data from the display, and an event its paint
# code has already pulled into Xlib's queue waits there until the next one arrives.
deadline=$((SECONDS + 15)) tick=0
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    tick=$((tick + 1))
    [ $((tick % 5)) -eq 0 ] && { xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0 2>/dev/null || true; }
done
kill -0 "$pid" 2>/dev/null && fail "the app did not quit from its close button"
wait "$pid" || true
pid=""

# The saved state names no user file: every slot still holds its built-in sound.
settings="$(grep -rl filterState "$home" 2>/dev/null | head -1 || true)"
[ -n "$settings" ] || fail "the app saved no state"
state="$(sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$settings")"
python3 - "$state" <<'PY' || fail "the saved state is not as it was"
import json, sys
# The framework's own base64 flavour: the byte count, ".", then 6-bit digits from its
# alphabet, least significant bits first.
size_text, digits = sys.argv[1].split(".", 1)
size = int(size_text)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
data = bytearray(size)
bit = 0
for ch in digits:
    value = alphabet.index(ch)
    for b in range(6):
        if bit < size * 8 and value & (1 << b):
            data[bit // 8] |= 1 << (bit % 8)
        bit += 1
state = json.loads(data.decode("utf-8"))
paths = [p for lane in state["samplePaths"] for p in lane]
if len(paths) != 32 or any(paths):
    sys.exit("sample paths after cancelling: %r" % paths)
PY
echo "PASS: file dialog opened twice without freezing the app; cancelling changed nothing"
