#!/bin/sh
# The windowed race beside X-Moto: for each window size, bench_race --window
# races the first track of each location in a real X window, then X-Moto's
# anchor (its first tutorial level in timedemo mode, counted the same way)
# runs at the same size, and the two are set side by side with their ratios
# and the machine's load. Without a display both run under xvfb-run.
#
#   bench/race-window.sh BENCH_RACE [ANCHOR]
#     BENCH_RACE  the built bench_race
#     ANCHOR      X-Moto's anchor script (default: ../shared/tools/xmoto-anchor.sh
#                 beside the source tree, or $XMOTO_ANCHOR); without it or
#                 without X-Moto only Skarvel's figures are printed
#
# Compare ratios from one run only: the machines are shared.
set -u
bench="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
anchor="${2:-${XMOTO_ANCHOR:-$here/../shared/tools/xmoto-anchor.sh}}"
sizes="${SKARVEL_BENCH_SIZES:-480x320 960x640 1024x768}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_window() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

for size in $sizes; do
  echo "-- $size, load $(cut -d' ' -f1-3 /proc/loadavg)"
  SDL_VIDEODRIVER= ALSOFT_DRIVERS=null run_window "$bench" --window --size "$size" >"$work/skarvel" 2>"$work/skarvel.err"
  status=$?
  grep -E '^(window race|skarvel) ' "$work/skarvel"
  if [ "$status" -ne 0 ]; then
    echo "bench_race --window at $size failed ($status):"
    tail -n 5 "$work/skarvel" "$work/skarvel.err"
  fi
  if [ -x "$anchor" ] || [ -f "$anchor" ]; then
    if command -v xmoto >/dev/null 2>&1 || [ -x /usr/games/xmoto ]; then
      bash "$anchor" "$size" >"$work/xmoto" 2>&1
      grep '^xmoto ' "$work/xmoto" || { echo "X-Moto anchor at $size gave no figure:"; tail -n 5 "$work/xmoto"; }
    else
      echo "X-Moto is not installed: no anchor"
    fi
  else
    echo "no X-Moto anchor script at $anchor"
  fi
  # "NAME WxH: F frames in S s = FPS fps; cpu C s = MS ms/frame"
  awk -v size="$size" '
    $2 == size ":" {
      for (i = 1; i <= NF; ++i) { if ($i == "fps;") fps[$1] = $(i - 1); if ($i ~ /^ms\/frame/) ms[$1] = $(i - 1) }
    }
    END {
      if (("skarvel" in ms) && ("xmoto" in ms) && ms["xmoto"] > 0 && fps["xmoto"] > 0)
        printf("ratio %s: Skarvel/X-Moto cpu ms/frame %.2f (target <= 0.5), frames/s %.2f (target >= 2)\n",
               size, ms["skarvel"] / ms["xmoto"], fps["skarvel"] / fps["xmoto"])
    }' "$work/skarvel" "$work/xmoto" 2>/dev/null
done
