#!/usr/bin/env bash
# Records a race through the sound library's wave-file writer, as the player
# would hear it (engine, start lights, the music, a crash with the rider's
# cry), and measures the recording against the mix table (make_mix.py).
#
#   tools/record-race-mix.sh SKARVEL [OUT_DIR]
#
# Two runs of the same scripted race on the first track: one with the race
# music, one without (the game told that other audio plays), so the music's
# level can be told apart from the engine's. The race: the start lights, a
# moment at full throttle, the bike pulled over backwards into a crash (at
# about 1200 to 1300, near the median speed of the autopilot's and the random
# player's crashes, where the mix sets the crash), then a minute and more of
# the music alone (the engine is off after a crash), measured as the table's
# reference. The recordings stay in OUT_DIR (a temporary folder by default).
# Exits 1 when the crash with its cry stands less than make_mix's
# CRASH_OVER_BEFORE over the 3 s before it.
set -euo pipefail

skarvel="${1:?usage: $0 SKARVEL [OUT_DIR]}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"

cat > "$out/race.script" <<'SCRIPT'
wait-label Play 20
tap-label Play
wait 1.5
tap 240 160
wait-label "1" 10
tap-label "1"
wait 9
hold-pad throttle
wait 0.8
key left down
wait 6
key left up
release-pad throttle
wait 70
quit 0
SCRIPT

record() {
  local name="$1"; shift
  local docs="$out/docs-$name"
  rm -rf "$docs"; mkdir -p "$docs"
  printf '[wave]\nfile = %s\n' "$out/$name.wav" > "$out/$name.conf"
  # in a window (a virtual one) the game runs in real time, as the writer does
  env "$@" ALSOFT_DRIVERS=wave ALSOFT_CONF="$out/$name.conf" \
    xvfb-run -a -s "-screen 0 640x480x24" "$skarvel" --size 480x320 --bundle "$root/assets" --documents "$docs" \
    --script "$out/race.script" > "$out/$name.log" 2>&1
}

record with-music
record without-music SKARVEL_OTHER_AUDIO_PLAYING=1
/usr/bin/python3 "$root/tools/make_mix.py" "$root/assets" --recorded "$out/with-music.wav" "$out/without-music.wav"
