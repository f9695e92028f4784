#!/usr/bin/env bash
# Makes the game's bundle (assets/) from the generators in tools/, in a fixed
# order, with fixed seeds and no time stamps, so that a second run gives the
# same bytes.
#
#   tools/make-assets.sh                  regenerate into assets/
#   tools/make-assets.sh --check          regenerate into a temporary folder and
#                                         fail on any file that differs from assets/
#   --part pictures|sounds|music:K/N      with --check, only one share of the work
#                                         (the tests run the shares side by side):
#                                         the pictures, sheets, configuration and
#                                         tracks; the effects and the measures of
#                                         the sounds and the mix (over the committed
#                                         music); or every N-th piece of music from
#                                         the K-th (0-based)
#   tools/make-assets.sh --contact FILE   lay the bundle out on one labelled page;
#                                         the sounds' spectrograms and the mix
#                                         table go to FILE's name + "-sounds/"
#   tools/make-assets.sh --probe          exit 0 when the generators' packages are
#                                         installed, 77 when not (nothing else)
#   tools/make-assets.sh --packages       print the generators' Debian packages, one a
#                                         line (scripts/install-deps --test installs them)
#   --no-install                          never call apt-get (fail instead)
#   SHEETPACK=PATH (environment)          use that built sheetpack instead of building one
#   SKARVEL=PATH (environment)            with --check, also record a race with that game
#                                         (tools/record-race-mix.sh: needs xvfb) and print
#                                         its crash and its mix
#
# The generators' Debian packages are installed here, or by
# `scripts/install-deps --test` (make test) for the checks that run them; a
# player never needs them. The fonts and their bitmap
# font come from tools/make-fonts.sh.
set -euo pipefail

root="$(cd -P "$(dirname "$0")/.." && pwd)"
# SKARVEL as the caller named it, before the folder changes
case "${SKARVEL:-}" in
  "" | /*) ;;
  *) SKARVEL="$PWD/$SKARVEL" ;;
esac
cd "$root"

# The system interpreter: the packages below install their modules for it.
PY=/usr/bin/python3
PACKAGES=(python3 python3-cairo python3-numpy sox vorbis-tools libplist-utils fonts-comic-neue fonts-liberation2)

check=0 contact="" probe=0 install=1 list=0 part=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    # A relative FILE is the caller's, not the source folder's.
    --contact) contact="${2:?--contact needs a file}"; case "$contact" in /*) ;; *) contact="$OLDPWD/$contact" ;; esac; shift ;;
    --probe) probe=1 ;;
    --packages) list=1 ;;
    --no-install) install=0 ;;
    --part) part="${2:?--part needs pictures, sounds or music:K/N}"; shift ;;
    *) echo "usage: $0 [--check [--part pictures|sounds|music:K/N]] [--contact FILE] [--probe] [--packages] [--no-install]" >&2; exit 2 ;;
  esac
  shift
done
case "$part" in
  "" | pictures | sounds | music:[0-9]*/[0-9]*) ;;
  *) echo "make-assets: --part takes pictures, sounds or music:K/N, not '$part'" >&2; exit 2 ;;
esac
if [ -n "$part" ] && [ "$check" = 0 ]; then echo "make-assets: --part goes with --check" >&2; exit 2; fi
# the race recording of --check runs the game in a virtual display
if [ -n "${SKARVEL:-}" ] && { [ "$check" = 1 ] || [ "$probe" = 1 ]; }; then PACKAGES+=(xvfb); fi
if [ "$list" = 1 ]; then printf '%s\n' "${PACKAGES[@]}"; exit 0; fi

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

if [ "$probe" = 1 ]; then
  missing="$(missing_packages)"
  if [ -n "$missing" ]; then echo "make-assets: not installed:" $missing; exit 77; fi
  exit 0
fi

missing="$(missing_packages)"
if [ -n "$missing" ]; then
  if [ "$install" = 1 ] && [ "$(id -u)" = 0 ]; then
    echo "make-assets: installing" $missing >&2
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  else
    echo "make-assets: install these Debian packages first:" $missing >&2
    exit 1
  fi
fi


# The C++ tools, built apart from any test or game build, unless the caller
# names a sheetpack it has built already (the CTest check does).
if [ -n "${SHEETPACK:-}" ]; then
  sheetpack="$SHEETPACK"
else
  build="$root/build-tools"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF >/dev/null
  cmake --build "$build" --target sheetpack >/dev/null
  sheetpack="$build/tools/sheetpack"
fi

# The pictures, sheets, configuration and tracks into $1. Frames are drawn
# into a staging folder, one sub-folder per sheet, and packed from there.
make_pictures() {
  local out="$1" stage
  stage="$(mktemp -d)"
  mkdir -p "$out"
  "$PY" tools/make_fps_images.py "$out/fps_images.png" >/dev/null
  "$PY" tools/make_fire_png.py "$out/fire.png"
  local script
  for script in draw_menus draw_hud draw_builder draw_equipment draw_backgrounds draw_ground draw_intro draw_periphery; do
    "$PY" "tools/art/$script.py" "$out" "$stage"
  done
  "$PY" tools/make_vehicle_sheet.py "$out" "$stage"
  local sheet
  for sheet in "$stage"/*/; do
    sheet="${sheet%/}"
    "$sheetpack" pack "$sheet" "$out/$(basename "$sheet")"
  done
  rm -rf "$stage"

  cat > "$out/README.md" <<'NOTE'
# The game's bundle

Everything here except the fonts is made by the project's own generators
(`tools/make-assets.sh` runs them; `--check` proves the files are theirs,
byte for byte) and belongs to the project. The fonts in `fonts/` are free
fonts with their licences beside them.
NOTE

  # the configuration, the bundle's Info.plist, the vehicle's shadow outline
  # and the thirty tracks
  # (the track generator rides each one and fails on a track that breaks
  # its location's rules)
  "$PY" tools/make_config.py --out "$out"
  "$PY" tools/make_info_plist.py "$out"
  "$PY" tools/make_service.py --out "$out"
  "$PY" tools/make_shadow.py "$out"
  "$PY" tools/make_tracks.py "$out"

  local config=()
  [ -f "$out/configuration.plist" ] && config=(--config "$out/configuration.plist")
  "$sheetpack" check "$out" "${config[@]}"
}

# The effects into $1, each measured: level, pitch where one is meant, the
# engine loop's seam.
make_effects() {
  local out="$1"
  "$PY" tools/make_sounds.py "$out"
  "$PY" tools/make_sounds.py --measure "$out" >/dev/null || {
    "$PY" tools/make_sounds.py --measure "$out" | grep -v '^ok' >&2; return 1; }
}

# Every sound of folder $1 as it is heard: every piece of music measured
# (length, peak, level, tuning and key, the loop seams), the mix (every
# sound at the gain and pitch the game plays it at, inside its band against
# the race music; the table is printed) and how they strike the ear (the
# voices' presence and pitch, the engine's firing and brightness, the race
# loops' distance apart, the grooves' lengths; printed).
measure_sounds() {
  local folder="$1"
  "$PY" tools/make_music.py --measure "$folder" >/dev/null || {
    "$PY" tools/make_music.py --measure "$folder" | grep -v '^ok' >&2; return 1; }
  "$PY" tools/make_mix.py "$folder" || { echo "make-assets: sounds outside their bands" >&2; return 1; }
  "$PY" tools/sound_figures.py "$folder" --check || { echo "make-assets: sound figures missed" >&2; return 1; }
}

# Runs every generator into $1, or the share of them that --part names.
generate() {
  local out="$1"
  mkdir -p "$out"
  case "$part" in
    pictures) make_pictures "$out"; return ;;
    music:*) "$PY" tools/make_music.py "$out" --part "${part#music:}"; return ;;
    sounds)
      make_effects "$out"
      # measured beside the committed music, which the music's own shares
      # hold to what the generator makes
      local heard f failed=0
      heard="$(mktemp -d)"
      for f in "$root"/assets/*; do ln -s "$f" "$heard/"; done
      for f in "$out"/*; do ln -sfn "$f" "$heard/"; done
      measure_sounds "$heard" || failed=1
      rm -rf "$heard"
      return "$failed" ;;
  esac
  make_pictures "$out"
  # the music is the slow part: two processes share it
  "$PY" tools/make_music.py "$out" --part 0/2 &
  local music=$!
  "$PY" tools/make_music.py "$out" --part 1/2
  make_effects "$out"
  wait "$music"
  measure_sounds "$out"
}

if [ "$check" = 1 ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  generate "$tmp"
  status=0
  while IFS= read -r -d '' f; do
    rel="${f#"$tmp"/}"
    if [ ! -f "assets/$rel" ]; then
      echo "make-assets --check: assets/$rel is missing" >&2; status=1
    elif ! cmp -s "$f" "assets/$rel"; then
      echo "make-assets --check: assets/$rel differs from what the generators make" >&2; status=1
    fi
  done < <(find "$tmp" -type f -print0 | sort -z)
  [ "$status" = 0 ] && echo "make-assets --check: $(find "$tmp" -type f | wc -l) files as committed"
  # a race recorded through the sound library as the player hears it: the
  # crash with its cry against the engine and music before it (needs the
  # game, named by SKARVEL, and a virtual display); every reason it cannot
  # run is said, and fails the check
  if [ -n "${SKARVEL:-}" ]; then
    if [ ! -x "$SKARVEL" ] || [ -d "$SKARVEL" ]; then
      echo "make-assets --check: SKARVEL=$SKARVEL is not the game's executable; no race recorded" >&2; status=1
    elif ! command -v xvfb-run >/dev/null; then
      echo "make-assets --check: xvfb-run is missing (Debian package xvfb); no race recorded" >&2; status=1
    else
      echo "make-assets --check: a race recorded with $SKARVEL (tools/record-race-mix.sh, in real time):"
      tools/record-race-mix.sh "$SKARVEL" "$tmp/recorded" || {
        echo "make-assets --check: the recorded race failed its check" >&2; status=1; }
    fi
  fi
  exit "$status"
fi

if [ -z "$contact" ]; then
  generate "$root/assets"
fi
if [ -n "$contact" ]; then
  mkdir -p "$(dirname "$contact")"
  "$PY" tools/art/contact_sheet.py "$root/assets" "$contact"
  echo "make-assets: contact sheet $contact"
  # the sounds, for looking at: a spectrogram of each and the mix table,
  # in a folder beside the sheet (never in the bundle)
  sounds="${contact%.*}-sounds"
  "$PY" tools/make_mix.py "$root/assets" --out "$sounds/mix.txt" --spectrograms "$sounds" >/dev/null ||
    echo "make-assets: sounds outside their bands, see $sounds/mix.txt" >&2
  echo "make-assets: sound spectrograms and mix table in $sounds"
fi
