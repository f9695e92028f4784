#!/usr/bin/env python3
"""How the sound generators bring a sound to its level in the loud mix:
an effect that would pass -1 dBFS reaches its level with its peak at
-1 dBFS, no lower (its peaks kept as high over its loudness as the file
allows), and a race loop mastered under the limiter keeps its long-term
spectrum (the limiter bites on the kick, and would thin the bass)."""

import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import make_mix  # noqa: E402
import make_music  # noqa: E402
import make_sounds  # noqa: E402
import sound_figures  # noqa: E402

RATE = make_mix.RATE
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def db(v):
    return 20 * np.log10(max(float(v), 1e-12))


# ---------------------------------------------------------------- effects

def rng(n):
    return np.random.default_rng(n)


EFFECTS = [
    # (file whose target levels it, sound, whether its level needs softening)
    ("a crash of clattering metal and gravel", "bikeCrash4.m4v", make_sounds.crash(rng(12), 2), True),
    ("a tick at a tenth of the volume", "buttonPress1.m4v", make_sounds.button_press(rng(1)), True),
    ("the start beep, far under full scale", "C5.m4v", make_sounds.start_beep(523.25), False),
]

for what, name, x, softened in EFFECTS:
    gain, pitch, target = make_mix.TARGETS[name]
    y = make_sounds.level(name, x)
    have = make_mix.loudness(y, gain, pitch) - make_mix.race_reference()
    peak = db(np.max(np.abs(y)))
    check(abs(have - target) < 0.1, "%s: level %+.2f dB (target %+.1f)" % (what, have, target))
    check(peak <= db(make_sounds.PEAK) + 1e-6, "%s: peak %.2f dBFS, not over -1" % (what, peak))
    if softened:
        # softened no more than the level needs: its peak at -1 dBFS
        check(peak > db(make_sounds.PEAK) - 0.1, "%s: peak %.2f dBFS, at -1" % (what, peak))
    else:
        # untouched but for its gain
        x = np.asarray(x, dtype=float)
        x = x - np.mean(x)
        residue = y - x * (np.dot(y, x) / np.dot(x, x))
        check(db(np.max(np.abs(residue))) < peak - 60, "%s: the waveform as made" % what)


# ---------------------------------------------------------------- a race loop

def loop_fixture():
    """Four seconds of a bass-heavy loop: a kick on every beat, a bass note
    and a chord held under it, and hats between the beats."""
    n = 4 * RATE
    t = np.arange(n) / RATE
    x = 0.12 * np.sin(2 * np.pi * 82.4 * t)
    for f in (329.6, 415.3, 493.9):
        x += 0.04 * np.sin(2 * np.pi * f * t)
    hit = np.arange(int(0.3 * RATE)) / RATE
    kick = np.sin(2 * np.pi * (50 * hit + 60 * (1 - np.exp(-hit / 0.03)) * 0.03)) * np.exp(-hit / 0.08)
    hats = np.random.default_rng(5).standard_normal(int(0.04 * RATE)) * np.exp(-hit[:int(0.04 * RATE)] / 0.01)
    for beat in range(8):
        at = int(beat * 0.5 * RATE)
        x[at:at + len(kick)] += 0.5 * kick
        off = at + int(0.25 * RATE)
        x[off:off + len(hats)] += 0.08 * hats
    return np.vstack([x, x])


def spectrum_change(x, y):
    """The RMS difference between two sounds' third-octave spectra (dB)."""
    a = sound_figures.third_octave_levels(sound_figures.mono(x))[1]
    b = sound_figures.third_octave_levels(sound_figures.mono(y))[1]
    return float(np.sqrt(np.mean((a - b) ** 2)))


x = loop_fixture()
target = make_mix.MUSIC_FILE_LUFS
mastering = make_music.Mastering(x, target, make_mix.integrated_loop, loop=True)
# mastered, then again under the lower ceilings a codec's overshoot asks
# for, each time from where the last one left off
for ceiling in (make_music.CEILING, 0.8, 0.75):
    y = mastering(ceiling)
    check(abs(make_mix.integrated_loop(y) - target) < 0.05,
          "race loop under %.2f: mastered to %.2f LUFS (target %.1f)" % (ceiling, make_mix.integrated_loop(y), target))
    check(np.max(np.abs(y)) <= ceiling + 1e-9, "race loop under %.2f: peak %.3f" % (ceiling, np.max(np.abs(y))))
y = make_music.master(x, target, make_mix.integrated_loop, loop=True)
# the limiter alone thins the kick and the bass; mastered, the loop keeps
# most of its spectrum
alone = spectrum_change(x, make_music.limited_to(x, target, make_mix.integrated_loop, make_music.CEILING, True))
change = spectrum_change(x, y)
check(change < 0.6 * alone, "race loop: its spectrum %.2f dB from the rendered loop's (under the limiter alone "
      "%.2f)" % (change, alone))
# the loop stays a loop: its join steps no more than its own samples do
join = np.max(np.abs(y[:, 0] - y[:, -1]))
check(join <= np.percentile(np.abs(np.diff(y, axis=1)), 99.9), "race loop: a join step of %.4f" % join)

if failures:
    sys.exit(1)
