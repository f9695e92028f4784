#!/bin/sh
# Clicks the middle button ("Options") of skarvel's placeholder menu with a
# real X mouse click and checks that its callback ran: the click goes through
# the X server, SDL, the host's touches, the landscape turn and the engine's
# touch dispatcher to the menu.
#
# Not part of CI: it needs a virtual X display (xvfb-run) and xdotool.
#   tests/manual/click-menu.sh [path/to/skarvel]      (default: build/skarvel)
set -eu

skarvel=${1:-build/skarvel}
if [ ! -x "$skarvel" ]; then
    echo "click-menu: no executable at $skarvel (build the skarvel target first)" >&2
    exit 2
fi
for tool in xdotool xvfb-run; do
    command -v "$tool" >/dev/null || { echo "click-menu: $tool is not installed" >&2; exit 2; }
done

# Start again inside a virtual display unless one was given.
if [ -z "${CLICK_MENU_IN_XVFB:-}" ]; then
    CLICK_MENU_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$skarvel"
fi

# A sanitizer build reports libdbus's process-lifetime buffers (SDL's X11
# driver opens D-Bus) unless told they are not ours.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# About ten seconds of frames, then it quits by itself.
"$skarvel" --frames 600 2>"$log" &
game=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --name '^Skarvel$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "click-menu: the window did not appear" >&2
    kill "$game" 2>/dev/null || true
    wait "$game" || true
    cat "$log" >&2
    exit 1
fi

# Let a few frames draw, then click the window's centre.
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1

wait "$game" || { echo "click-menu: skarvel failed" >&2; cat "$log" >&2; exit 1; }
if grep -q 'menu: Options clicked' "$log"; then
    echo "click-menu: the click reached the Options button"
else
    echo "click-menu: no click reached the menu; skarvel said:" >&2
    cat "$log" >&2
    exit 1
fi
