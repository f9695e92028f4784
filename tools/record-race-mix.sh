#!/usr/bin/env bash
# Records a race through SDL's disk audio driver, as the player would hear
# it (engine, start lights, the music, a crash with the rider's
# cry), and measures the recording against the mix table (make_mix.py).
#
#   tools/record-race-mix.sh SKARVEL [OUT_DIR]
#
# Two runs of the same scripted race on the first track: one with the race
# music, one without (the game told that other audio plays), so the music's
# level can be told apart from the engine's. The race: the start lights, a
# few seconds at full throttle, the brake to a stop, then the bike pulled
# over backwards from a standstill: a topple, at a speed of about 220 (the
# game logs it; the two runs' crashes are printed). That is where crashes
# fall in play: tools/crash_speeds.py measured the random player's crashes
# at a median of 234 (52 crashes over thirty half-hour runs, quartiles 231
# and 246, nearly all topples) and the autopilot's at none (it rides every
# track in every style without a fall), and the mix is set for that median
# (make_mix's MEDIAN_CRASH_SPEED). Then a minute and more of the music
# alone (the engine is off after a crash), measured as the table's
# reference. A third run, with the music, is a hard crash: on the second
# location's first track (Red Canyon), full throttle with the rider leaning
# back from the start, so the bike flips over at speed (over 1000; a
# player who rides fast crashes so, at 1,100 to 1,500 here), where the
# crash plays at its loudest in play. The recordings and the game's logs
# stay in OUT_DIR (a temporary folder by default).
# Exits 1 when a run of the game fails (its log's end is printed), when a
# run has no crash, when the topples are more than a quarter away from the
# median or the hard crash is not over 1000, when a recording's peak
# (sample or true peak) reaches make_mix's RECORDED_PEAK_DB, when the race
# with its music is not as loud as make_mix's RECORDED_LUFS (integrated),
# or when the crash with its cry stands less than make_mix's
# CRASH_OVER_BEFORE over the 3 s before it.
set -euo pipefail

skarvel="${1:?usage: $0 SKARVEL [OUT_DIR]}"
root="$(cd -P "$(dirname "$0")/.." && pwd)"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"

# The menus to a location's first track, from launch: the location panels
# are turned with a drag, once for each location before it; the race waits
# out the start lights.
to_first_track() {
  local i
  printf 'wait-label Play 20\ntap-label Play\nwait 1.5\n'
  for ((i = 0; i < $1; i++)); do printf 'drag 400 160 80 160 0.5\nwait 1.5\n'; done
  printf 'tap 240 160\nwait-label "1" 10\ntap-label "1"\nwait 9\n'
}

{ to_first_track 0; cat <<'SCRIPT'
hold-pad throttle
wait 3
release-pad throttle
hold-pad footBreak
wait 2
key left down
wait 5
key left up
release-pad footBreak
wait 70
quit 0
SCRIPT
} > "$out/race.script"

{ to_first_track 1; cat <<'SCRIPT'
hold-pad throttle
key left down
wait 6
key left up
release-pad throttle
wait 4
quit 0
SCRIPT
} > "$out/hard.script"

record() {
  local name="$1" script="$2"; shift 2
  local docs="$out/docs-$name"
  rm -rf "$docs"; mkdir -p "$docs"
  # in a window (a virtual one) the game runs in real time, as SDL's disk
  # driver, which writes what the device is handed (stereo float at the
  # game's 44.1 kHz) to a file, does
  local status=0
  env "$@" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$name.raw" \
    xvfb-run -a -s "-screen 0 640x480x24" "$skarvel" --size 480x320 --bundle "$root/assets" --documents "$docs" \
    --script "$out/$script" > "$out/$name.log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "record-race-mix: the $name run of $skarvel ended with status $status; its log ends:" >&2
    tail -n 20 "$out/$name.log" >&2
    return 1
  fi
  sox -t raw -e floating-point -b 32 -c 2 -r 44100 "$out/$name.raw" "$out/$name.wav"
}

# The crash of a run as the game logged it, against the speed the mix is
# set for (a topple) or over 1000 (hard).
crash_figure() {
  local name="$1" kind="$2" line speed
  line="$(grep -m1 '^vehicle: crash at speed ' "$out/$name.log" || true)"
  if [ -z "$line" ]; then
    echo "record-race-mix: the $name run has no crash (see $out/$name.log)" >&2
    return 1
  fi
  speed="$(echo "$line" | sed 's/^vehicle: crash at speed \([0-9.]*\),.*/\1/')"
  echo "recorded crash, $name: ${line#vehicle: }; the mix is set for $median"
  if [ "$kind" = hard ]; then
    awk -v s="$speed" 'BEGIN { exit !(s > 1000) }' || {
      echo "record-race-mix: the $name run crashed at $speed, not over 1000" >&2
      return 1
    }
    return 0
  fi
  awk -v s="$speed" -v m="$median" 'BEGIN { d = s - m; if (d < 0) d = -d; exit !(d <= m / 4) }' || {
    echo "record-race-mix: the $name run crashed at $speed, more than a quarter away from $median" >&2
    return 1
  }
}

record with-music race.script
record without-music race.script SKARVEL_OTHER_AUDIO_PLAYING=1
record hard-crash hard.script
median="$(cd "$root/tools" && /usr/bin/python3 -c 'import make_mix; print("%.0f" % make_mix.MEDIAN_CRASH_SPEED)')"
status=0
crash_figure with-music topple || status=1
crash_figure without-music topple || status=1
crash_figure hard-crash hard || status=1
/usr/bin/python3 "$root/tools/make_mix.py" "$root/assets" --recorded "$out/with-music.wav" "$out/without-music.wav" \
  "$out/hard-crash.wav" || status=1
exit "$status"
