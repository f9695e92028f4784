#!/bin/sh
# Clicks "Options" on skarvel's main menu with a real X mouse click and checks
# that the options screen came: the click goes through the X server, SDL, the
# host's touches, the landscape turn and the engine's touch dispatcher to the
# menu.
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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
log="$tmp/log"

# The game itself only watches: it waits for the main menu, then for the
# options screen that the X click opens, and quits with 0; 3 when the screen
# never came.
cat > "$tmp/watch.script" <<'END'
wait-label Options 30
wait-label Controls 30
quit 0
END
"$skarvel" --size 480x320 --documents "$tmp/documents" --script "$tmp/watch.script" 2>"$log" &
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

# "Options" is the fourth button of the main menu's column, centred at
# (125, 202) in the 480x320 window. The intro comes first, so click once a
# second until the game has seen the options screen and quit.
while kill -0 "$game" 2>/dev/null; do
    xdotool mousemove --window "$window" 125 202 click 1 2>/dev/null || true
    sleep 1
done

if wait "$game"; then
    echo "click-menu: the click reached the Options button"
else
    echo "click-menu: the options screen never came; skarvel said:" >&2
    cat "$log" >&2
    exit 1
fi
