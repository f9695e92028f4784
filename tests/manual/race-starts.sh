#!/usr/bin/env bash
# Starts races in real windows, several games at a time, each game's frames
# made slow and uneven: while it runs it is stopped and continued in short
# random bursts (SIGSTOP / SIGCONT), as a loaded machine would hold it. Each
# game goes from the main menu to the first location's first track, waits
# for the race's clock, rides a few seconds with the autopilot and quits. A
# game that crashes or never reaches its race fails the run.
#
# Each game has a virtual X display of its own (xvfb-run), so that each
# window has the focus: a game whose window loses it pauses, as on a phone.
# Not part of CI: it takes minutes.
#   tests/manual/race-starts.sh [SKARVEL] [STARTS] [AT_ONCE] [SIZE]
#     SKARVEL   the game (default build/skarvel, the release build)
#     STARTS    races started in all (24)
#     AT_ONCE   games running at the same time (6)
#     SIZE      the window (1024x768)
# Prints one line per start and a summary; exit status 1 when one failed.
# RACE_STARTS_LOGS=DIR keeps each game's standard error there (log_N).
set -u

skarvel=${1:-build/skarvel}
starts=${2:-24}
at_once=${3:-6}
size=${4:-1024x768}
if [ ! -x "$skarvel" ]; then
    echo "race-starts: no executable at $skarvel (build the skarvel target first)" >&2
    exit 2
fi
command -v xvfb-run >/dev/null || { echo "race-starts: xvfb-run is not installed" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
# No sound card is needed: OpenAL's null output.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}"
work=$(mktemp -d)
trap 'if [ -n "${RACE_STARTS_LOGS:-}" ]; then mkdir -p "$RACE_STARTS_LOGS"; cp "$work"/log_* "$RACE_STARTS_LOGS"/; fi; rm -rf "$work"' EXIT

width=${size%x*}
height=${size#*x}
# The location panel's middle, where the first location's panel lies.
cat >"$work/race.script" <<END
wait-label Play 60
tap-label Play
wait 1.5
tap $((width / 2)) $((height / 2))
wait-label "1" 30
tap-label "1"
# The race's clock, before the start lights go green.
wait-label "0.00" 60
autopilot on
wait 4
quit 0
END

# Holds game PID back in bursts until it has gone: runs for 20 to 300 ms,
# then stops for 50 to 600 ms. A game that never gets anywhere is ended
# after three minutes.
stutter() {
    local pid=$1 until=$((SECONDS + 180))
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$SECONDS" -ge "$until" ]; then
            kill -KILL "$pid" 2>/dev/null
            kill -CONT "$pid" 2>/dev/null
            break
        fi
        sleep "0.$(printf '%03d' $((20 + RANDOM % 280)))"
        kill -STOP "$pid" 2>/dev/null || break
        sleep "0.$(printf '%03d' $((50 + RANDOM % 550)))"
        kill -CONT "$pid" 2>/dev/null || break
    done
}

# One start: NUMBER. Writes the game's exit status to status_NUMBER.
one() {
    local n=$1 docs="$work/docs_$1"
    mkdir -p "$docs"
    # A display number of its own, well above the ones xvfb-run -a picks.
    # The stops can bring the game a hang-up signal (SIGHUP), which is this
    # script's doing, not the game's: the game ignores it.
    local display=$((470 + n))
    while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 50)); done
    xvfb-run -n "$display" -s "-screen 0 1280x1024x24" \
        bash -c 'trap "" HUP; "$@" & echo $! >"$0.pid"; wait $!; echo $? >"$0.status"' "$work/game_$n" \
        "$skarvel" --size "$size" --documents "$docs" --script "$work/race.script" \
        >"$work/out_$n" 2>"$work/log_$n" &
    local xvfb=$!
    local game=""
    for _ in $(seq 1 100); do
        game=$(cat "$work/game_$n.pid" 2>/dev/null) && [ -n "$game" ] && break
        sleep 0.1
    done
    [ -n "$game" ] && stutter "$game"
    wait "$xvfb"
    # The X server goes with xvfb-run, even when its clean-up failed.
    local server
    server=$(cat "/tmp/.X$display-lock" 2>/dev/null | tr -d ' ')
    if [ -n "$server" ] && tr '\0' ' ' <"/proc/$server/cmdline" 2>/dev/null | grep -q "Xvfb :$display "; then
        kill "$server" 2>/dev/null
    fi
    cat "$work/game_$n.status" 2>/dev/null >"$work/status_$n" || echo 98 >"$work/status_$n"
}

running=0
for n in $(seq 1 "$starts"); do
    one "$n" &
    running=$((running + 1))
    if [ "$running" -ge "$at_once" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

crashed=0 failed=0
for n in $(seq 1 "$starts"); do
    status=$(cat "$work/status_$n" 2>/dev/null)
    [ -n "$status" ] || status=98
    if [ "$status" -eq 0 ]; then
        echo "start $n: reached the race and quit"
        continue
    fi
    if [ "$status" -gt 128 ]; then
        crashed=$((crashed + 1))
        echo "start $n: killed by signal $((status - 128))"
    else
        failed=$((failed + 1))
        if [ "$status" -eq 98 ]; then
            echo "start $n: no game (its display did not start)"
        else
            echo "start $n: exit status $status"
        fi
    fi
    grep -E 'ERROR: AddressSanitizer|runtime error|script: |race: ' "$work/log_$n" | head -n 3 | sed 's/^/    /'
done
echo "race-starts: $starts starts at $size, $at_once at a time: $((starts - crashed - failed)) passed," \
    "$crashed crashed, $failed failed otherwise"
[ $((crashed + failed)) -eq 0 ]
