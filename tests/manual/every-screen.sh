#!/usr/bin/env bash
# Visits every screen of the game in a real window and takes a picture of
# each, at each window size: the main menu, the options, "More Games", the
# two players' lobby, the track builder with its leaving alert and its
# save/load menu, each location panel, the track picker, the loading scene, a
# race at its start (the camera's fly-in and the start lights), the race with
# its HUD, the pause menu, the finish menu and the scores over it. Two
# pictures of each screen are kept: the game's own screenshot (a read-back of
# the engine's surface, turned by the host into the window's landscape), and
# the X window as a player sees it, grabbed with xwd from the virtual display
# the moment the game says its screenshot is written, as a PNG.
#
# The waits are fixed, so two builds' pictures of a menu can be compared
# pixel by pixel; a window runs on real time, so a race moving under the
# camera is only comparable once it is paused (the pause and finish menus).
# The scenery's columns are placed by a self-seeded random source and differ
# from run to run. The tutorial is not reached from any screen and is not
# visited.
#
# Not part of CI: it needs a virtual X display (xvfb-run) and xwd, and it
# rides a whole track in real time at each size (about two minutes each).
#   tests/manual/every-screen.sh SKARVEL OUT_DIR [SIZE...]
#     SKARVEL   the game (the release build: build/skarvel)
#     OUT_DIR   gets SIZE/NAME.png (the game's screenshots), SIZE/NAME.x.png
#               (the X window) and SIZE/log (the game's standard error)
#     SIZE      the windows (default: 480x320 960x640 1024x768)
# EVERY_SCREEN_HEADLESS=1 runs the same visit with --headless on game time
# instead (no window, no X grabs): every frame is the same from run to run
# but for the scenery.
# Exit status 1 when a visit failed (its log names the step).
set -u

if [ $# -lt 2 ]; then
    sed -n '2,/^set -u/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
skarvel=$(realpath "$1")
out=$(realpath -m "$2")
shift 2
[ $# -gt 0 ] || set -- 480x320 960x640 1024x768
if [ ! -x "$skarvel" ]; then
    echo "every-screen: no executable at $skarvel (build the skarvel target first)" >&2
    exit 2
fi
headless=${EVERY_SCREEN_HEADLESS:-}
if [ -z "$headless" ]; then
    for tool in xvfb-run xwd python3; do
        command -v "$tool" >/dev/null || { echo "every-screen: $tool is not installed" >&2; exit 2; }
    done
fi

here=$(cd "$(dirname "$0")" && pwd)
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}"
# "More Games" opens a web address: no browser may come up over the game.
export BROWSER=true

# The visit at one size, as a script for the game's --script. W H: the window.
write_script() {
    local w=$1 h=$2 dir=$3
    # The phone's points are window pixels at 480x320 and two at 960x640;
    # the tablet keeps corner buttons at twice the phone's distance.
    local k=1
    [ "$w" -gt 480 ] && k=2
    local backX=$((25 * k)) backY=$((30 * k))         # a screen's back arrow
    local builderX=$((38 * k)) builderY=$((37 * k))   # the builder's leave button
    local midX=$((w / 2)) midY=$((h / 2))
    local rightX=$((w * 5 / 6)) leftX=$((w / 6))
    # After each picture the game waits, so that the X grab sees the same screen.
    local hold=1
    # The location panels after the first, a drag apart.
    local panels="" n
    for n in 2 3 4; do
        panels+="wait $hold
drag $rightX $midY $leftX $midY 0.3
wait 3
screenshot $dir/$(printf %02d $((n + 7)))-location-$n.png
"
    done
    cat <<END
wait-label Play 60
wait 4
screenshot $dir/01-menu.png
wait $hold
tap-label Options
wait 3
screenshot $dir/02-options.png
wait $hold
tap $backX $backY
wait-label Play 10
wait 3
tap-label "More Games"
wait 1
screenshot $dir/03-more-games.png
wait $hold
tap-label "Two Players"
wait 3
screenshot $dir/04-two-players.png
wait $hold
tap $backX $backY
wait-label "Build Track" 10
wait 3
tap-label "Build Track"
wait 4
screenshot $dir/05-builder.png
wait $hold
tap $builderX $builderY
wait 1
screenshot $dir/06-builder-leave-alert.png
wait $hold
tap-alert "Goto Save Menu"
wait 2
screenshot $dir/07-builder-save-load.png
wait $hold
tap $builderX $builderY
wait 1
tap-alert "Exit to Main Menu"
wait-label Play 20
wait 3
tap-label Play
wait 3
screenshot $dir/08-location-1.png
${panels}wait $hold
tap $backX $backY
wait-label Play 10
wait 3
tap-label Play
wait 3
tap $midX $midY
wait-label "1" 10
wait 3
screenshot $dir/12-track-picker.png
wait $hold
tap-label "1"
wait 0.3
screenshot $dir/13-loading.png
wait-label "0.00" 60
screenshot $dir/14-race-fly-in.png
wait 2.5
screenshot $dir/15-race-start-lights.png
autopilot on
wait 8
screenshot $dir/16-race-hud.png
hold-pad pauseButton
wait 0.1
release-pad pauseButton
wait 2
screenshot $dir/17-pause-menu.png
wait $hold
tap-label Continue
wait-label Restart 300
wait 4
screenshot $dir/18-finish-menu.png
wait $hold
tap-label Scores
wait 2
screenshot $dir/19-finish-scores.png
wait $hold
quit 0
END
}

# Converts an X window dump (xwd's ZPixmap, 24 or 32 bits a pixel, true
# colour) to an RGB PNG, with nothing beyond the standard library.
xwd_to_png() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
head = struct.unpack(">25I", data[:100])
(size, _, fmt, depth, width, height, _, order, _, _, _, bpp, stride, _,
 rmask, gmask, bmask, _, _, ncolors) = head[:20]
if fmt != 2 or bpp not in (24, 32):
    sys.exit("xwd_to_png: only 24/32-bit ZPixmap dumps are read")
pixels = data[size + 12 * ncolors:]
step = bpp // 8
little = order == 0
def shift(mask):
    return (mask & -mask).bit_length() - 1
rs, gs, bs = shift(rmask), shift(gmask), shift(bmask)
rows = bytearray()
for y in range(height):
    line = pixels[y * stride:y * stride + width * step]
    rows.append(0)
    out = bytearray(width * 3)
    for x in range(width):
        v = int.from_bytes(line[x * step:x * step + step], "little" if little else "big")
        out[3 * x] = (v & rmask) >> rs
        out[3 * x + 1] = (v & gmask) >> gs
        out[3 * x + 2] = (v & bmask) >> bs
    rows += out
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
}

# Inside the virtual display: runs the game and grabs the window at each
# screenshot the game writes.
if [ "${1:-}" = "--in-display" ]; then
    size=$2 dir=$3
    "$skarvel" --size "$size" --documents "$dir/documents" --script "$dir/visit.script" \
        >"$dir/stdout" 2>"$dir/log" &
    game=$!
    seen=0
    while :; do
        # Each picture the game has written since the last look.
        mapfile -t shots < <(sed -n 's/^screenshot written to //p' "$dir/log" 2>/dev/null)
        while [ "$seen" -lt "${#shots[@]}" ]; do
            shot=${shots[$seen]}
            seen=$((seen + 1))
            xwd -silent -name Skarvel -out "${shot%.png}.xwd" 2>/dev/null ||
                xwd -silent -root -out "${shot%.png}.xwd"
        done
        kill -0 "$game" 2>/dev/null || break
        sleep 0.05
    done
    wait "$game"
    exit $?
fi

failed=0
for size in "$@"; do
    case $size in
        480x320 | 960x640 | 1024x768) ;;
        *) echo "every-screen: no such window size: $size" >&2; exit 2 ;;
    esac
    w=${size%x*} h=${size#*x}
    dir=$out/$size
    rm -rf "$dir"
    mkdir -p "$dir/documents"
    write_script "$w" "$h" "$dir" >"$dir/visit.script"
    if [ -n "$headless" ]; then
        "$skarvel" --headless --size "$size" --documents "$dir/documents" --script "$dir/visit.script" \
            >"$dir/stdout" 2>"$dir/log"
        status=$?
    else
        # A screen the window's size, so that the window is all of it.
        xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$0" "$skarvel" "$out" --in-display "$size" "$dir"
        status=$?
        for dump in "$dir"/*.xwd; do
            [ -e "$dump" ] || continue
            xwd_to_png "$dump" "${dump%.xwd}.x.png" && rm -f "$dump"
        done
    fi
    if [ "$status" -eq 0 ]; then
        pictures=("$dir"/[0-9]*.png)
        echo "every-screen: $size: ${#pictures[@]} pictures in $dir"
    else
        failed=1
        echo "every-screen: $size: the game exited with $status:" >&2
        grep -E 'script: |ERROR|runtime error' "$dir/log" | head -n 5 | sed 's/^/    /' >&2
    fi
done
exit "$failed"
