#!/usr/bin/env bash
# Makes the "race strip", a picture for looking at the race's art: one race
# screenshot per location at 480x320 (the first track of each), a few
# seconds after the start, when both rivals and the ghost are still in view
# beside the player, side by side with the location's name.
#
#   tools/make-race-strip.sh BUILD OUT.png [FRAMES]
#     BUILD   a release build folder holding tools/skarvel-ride
#     OUT     the picture to write
#     FRAMES  the frame (60 a second) each screenshot is taken at (480)
#
# The rivals ride this bundle's own recordings, made here by the ride tool
# (the steady autopilot as the red rival, the fast one as the yellow); the
# ghost is a ride of the fast autopilot at 30 frames a second. Nothing is
# written into assets/. Needs ImageMagick's convert.
set -euo pipefail

root="$(cd -P "$(dirname "$0")/.." && pwd)"
build="${1:?usage: $0 BUILD OUT.png [FRAMES]}"
out="${2:?usage: $0 BUILD OUT.png [FRAMES]}"
frames="${3:-480}"
ride="$build/tools/skarvel-ride"
[ -x "$ride" ] || { echo "make-race-strip: $ride not built" >&2; exit 1; }
command -v convert >/dev/null || { echo "make-race-strip: install imagemagick" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bundle" "$work/docs" "$work/scratch" "$work/rec"
for f in "$root"/assets/*; do ln -s "$f" "$work/bundle/"; done
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

names=("Green Hills" "Red Canyon" "Snow Peak")
shots=()
for location in 0 1 2; do
  track="${location}_0"
  "$ride" --track "$track" --bundle "$root/assets" --documents "$work/scratch" --style steady \
    --rival 0 --rivals-out "$work/rec" >/dev/null 2>&1 || true
  "$ride" --track "$track" --bundle "$root/assets" --documents "$work/scratch" --style fast \
    --rival 1 --rivals-out "$work/rec" >/dev/null 2>&1 || true
  "$ride" --track "$track" --bundle "$root/assets" --documents "$work/scratch" --style fast --fps 30 \
    --rival 0 --rivals-out "$work/scratch" >/dev/null 2>&1 || true
  [ -f "$work/scratch/computer_0_$track" ] && mv "$work/scratch/computer_0_$track" "$work/docs/ghost_0_$track"
  cp "$work"/rec/computer_*_"$track" "$work/bundle/" 2>/dev/null || true
  "$ride" --track "$track" --bundle "$work/bundle" --documents "$work/docs" --frames "$frames" \
    --screenshot "$work/shot_$location.png" >/dev/null 2>&1 || true
  [ -f "$work/shot_$location.png" ] || { echo "make-race-strip: no screenshot of $track" >&2; exit 1; }
  convert "$work/shot_$location.png" -background '#2b2233' -fill white -font DejaVu-Sans-Bold -pointsize 16 \
    label:"${names[$location]} ($track)" -gravity center -append "$work/labelled_$location.png"
  shots+=("$work/labelled_$location.png")
done
mkdir -p "$(dirname "$out")"
convert "${shots[@]}" -bordercolor '#2b2233' -border 4 +append "$out"
echo "make-race-strip: $out"
