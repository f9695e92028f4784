#!/bin/sh
# Runs skarvel-ride as a player would, in a temporary documents folder.
#   ride-tool-test.sh CASE SKARVEL_RIDE TEST_DATA ASSETS [ARGS...]
# CASE: track  - rides the test track tests/data/ride/0_0 with ARGS and
#                expects it finished;
#       shot   - rides 400 frames drawing at 480x320 and probes the last
#                picture for the bike on the road where the camera keeps it;
#       all    - rides every shipped track, or the ones ARGS names with
#                --track, from an empty documents folder (77: skipped when
#                none ships);
#       figures - rides each track ARGS names (T_L ...) in the steady style
#                at 60 frames a second, one game each as the stored ride
#                figures were made, and compares the rides with them.
#       sequence - rides the tracks ARGS names (T_L ...) each in a game of
#                its own and then all in one game, in that order, and expects
#                each track's line the same both ways: a race rides the same
#                whatever was ridden before it.
set -eu
case_="$1" ride="$2" data="$3" assets="$4"
shift 4
docs="$(mktemp -d)"
trap 'rm -rf "$docs"' EXIT
# The test track, read before the shipped 0_0 from the documents folder; not
# when riding the shipped tracks.
[ "$case_" = all ] || cp "$data/ride/0_0" "$docs/0_0"
case "$case_" in
  track)
    "$ride" --track 0_0 --bundle "$assets" --documents "$docs" --report "$docs/report" "$@" >/dev/null
    cat "$docs/report"
    grep -q ': finished in' "$docs/report"
    ;;
  shot)
    "$ride" --track 0_0 --bundle "$assets" --documents "$docs" --frames 400 --screenshot "$docs/ride.png" \
      --report "$docs/report" "$@" >/dev/null || true
    test -s "$docs/ride.png"
    exec python3 "$(dirname "$0")/ride_probe.py" "$docs/ride.png"
    ;;
  all)
    ls "$assets" "$assets/aaa" 2>/dev/null | grep -Eq '^[0-9]+_[0-9]+(\.aaa)?$' || { echo "no shipped track yet"; exit 77; }
    case " $* " in *" --track "*) which= ;; *) which=--all ;; esac
    status=0
    "$ride" $which --bundle "$assets" --documents "$docs" --report "$docs/report" "$@" >/dev/null || status=$?
    cat "$docs/report"
    exit "$status"
    ;;
  figures)
    : > "$docs/reports"
    for track in "$@"; do
      mkdir -p "$docs/$track"
      "$ride" --track "$track" --bundle "$assets" --documents "$docs/$track" --fps 60 --style steady \
        --report "$docs/$track/report" >/dev/null || true
      cat "$docs/$track/report" >> "$docs/reports"
    done
    cat "$docs/reports"
    exec python3 "$(dirname "$0")/../../tools/ride_tracks.py" compare "$docs/reports"
    ;;
  sequence)
    : > "$docs/alone"
    which=
    for track in "$@"; do
      mkdir -p "$docs/alone_$track"
      cp "$docs/0_0" "$docs/alone_$track/0_0"
      "$ride" --track "$track" --bundle "$assets" --documents "$docs/alone_$track" \
        --report "$docs/alone_$track/report" >/dev/null || true
      cat "$docs/alone_$track/report" >> "$docs/alone"
      which="$which --track $track"
    done
    mkdir -p "$docs/together"
    cp "$docs/0_0" "$docs/together/0_0"
    "$ride" $which --bundle "$assets" --documents "$docs/together" --report "$docs/together/report" >/dev/null || true
    cat "$docs/together/report"
    test -s "$docs/together/report" && diff "$docs/alone" "$docs/together/report"
    ;;
  *) echo "unknown case $case_" >&2; exit 2 ;;
esac
