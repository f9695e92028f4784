#!/bin/sh
# The windowed race beside X-Moto: for each window size, bench_race --window
# races the first track of each location in a real X window, then X-Moto's
# anchor (its first tutorial level in timedemo mode, counted the same way)
# runs at the same size, and the two are set side by side with their ratios
# and the machine's load. Both run uncapped. A second, shorter pass of each
# reads Mesa's own counters (GALLIUM_HUD's samples-passed and ps-invocations,
# dumped a line a frame, the HUD itself hidden): the fragments shaded and
# the samples that pass per window pixel, the mean over the frames the bench
# measures (it names their present numbers) or over X-Moto's level. Without
# a display everything runs under xvfb-run.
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

# counters NAME DIR PIXELS [RANGES]: each dumped counter's per-frame figure,
# per window pixel ("counters NAME WxH: fragments/pixel F, samples/pixel S"):
# the mean over the frames RANGES names ("presents A to B" lines: the dump's
# lines A to B), or without it over the frames that reach half the largest
# (the loading before the level draws little). A whole run's frames give the
# same sum every time; periods of time did not.
counters() {
  mean() {
    if [ -n "${2:-}" ]; then
      awk 'NR == FNR { for (i = 1; i < NF; ++i) if ($i == "presents") { a[++n] = $(i + 1); b[n] = $(i + 3) } next }
           { for (j = 1; j <= n; ++j) if (FNR >= a[j] && FNR <= b[j]) { s += $1; ++c; break } }
           END { print c ? s / c : 0 }' "$2" "$1" 2>/dev/null
    else
      sort -n "$1" 2>/dev/null | awk '{ v[NR] = $1 } END {
        if (!NR) { print 0; exit }
        for (i = 1; i <= NR; ++i) if (v[i] >= v[NR] / 2) { s += v[i]; ++c }
        print s / c }'
    fi
  }
  f=$(mean "$2/ps_invocations" "${4:-}")
  p=$(mean "$2/samples_passed" "${4:-}")
  if [ "$f" = 0 ]; then
    echo "counters $1 $size: no counter figures (Mesa's GALLIUM_HUD wrote none)"
  else
    awk -v n="$1" -v s="$size" -v f="$f" -v p="$p" -v px="$3" \
      'BEGIN { printf("counters %s %s: fragments/pixel %.2f, samples/pixel %.2f\n", n, s, f / px, p / px) }'
  fi
}

for size in $sizes; do
  echo "-- $size, load $(cut -d' ' -f1-3 /proc/loadavg)"
  SDL_VIDEODRIVER= ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy run_window "$bench" --window --size "$size" >"$work/skarvel" 2>"$work/skarvel.err"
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
  # Mesa's counters, one short pass of each.
  pixels=$(echo "$size" | awk -Fx '{ print $1 * $2 }')
  rm -rf "$work/hud-skarvel" "$work/hud-xmoto"
  mkdir -p "$work/hud-skarvel" "$work/hud-xmoto"
  GALLIUM_HUD=samples-passed,ps-invocations GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_VISIBLE=false \
    GALLIUM_HUD_DUMP_DIR="$work/hud-skarvel" SKARVEL_BENCH_RACE_FRAMES=300 SDL_VIDEODRIVER= ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    run_window "$bench" --window --size "$size" >"$work/presents" 2>/dev/null
  counters skarvel "$work/hud-skarvel" "$pixels" "$work/presents" >>"$work/skarvel"
  if [ -s "$work/xmoto" ] && grep -q '^xmoto ' "$work/xmoto"; then
    # Now and then X-Moto's run leaves the dump empty: one more try then.
    for try in 1 2; do
      rm -rf "$work/hud-xmoto" && mkdir -p "$work/hud-xmoto"
      GALLIUM_HUD=samples-passed,ps-invocations GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_VISIBLE=false \
        GALLIUM_HUD_DUMP_DIR="$work/hud-xmoto" bash "$anchor" "$size" >/dev/null 2>&1
      [ -s "$work/hud-xmoto/ps_invocations" ] && break
    done
    counters xmoto "$work/hud-xmoto" "$pixels" >>"$work/xmoto"
  fi
  grep -h '^counters ' "$work/skarvel" "$work/xmoto"
  # "NAME WxH: F frames in S s = FPS fps; cpu C s = MS ms/frame"
  # "counters NAME WxH: fragments/pixel F, samples/pixel S"
  awk -v size="$size" '
    $2 == size ":" {
      for (i = 1; i <= NF; ++i) { if ($i == "fps;") fps[$1] = $(i - 1); if ($i ~ /^ms\/frame/) ms[$1] = $(i - 1) }
    }
    $1 == "counters" && $3 == size ":" { frag[$2] = $5 + 0; samp[$2] = $7 + 0 }
    END {
      if (("skarvel" in ms) && ("xmoto" in ms) && ms["xmoto"] > 0 && fps["xmoto"] > 0)
        printf("ratio %s: Skarvel/X-Moto cpu ms/frame %.2f (target <= 0.75), frames/s %.2f (target >= 1)\n",
               size, ms["skarvel"] / ms["xmoto"], fps["skarvel"] / fps["xmoto"])
      if (("skarvel" in frag) && ("xmoto" in frag) && frag["xmoto"] > 0 && samp["xmoto"] > 0)
        printf("ratio %s: Skarvel/X-Moto fragments/pixel %.2f (target <= 1), samples passed/pixel %.2f\n",
               size, frag["skarvel"] / frag["xmoto"], samp["skarvel"] / samp["xmoto"])
    }' "$work/skarvel" "$work/xmoto" 2>/dev/null
done
