#!/usr/bin/python3
"""Figures that stand for how the bundle's sounds strike the ear, so that a
change to the generators can be judged by numbers and the same numbers can
be had again.

    sound_figures.py DIR             print every figure of the bundle in DIR
    sound_figures.py DIR --check     also exit 1 when a figure misses its bar

The figures:
  voices   per cry and "ouch": spectral centroid, the share of the power
           above 1 kHz and between 2 and 5 kHz, and pitch clarity (the
           median, over the voiced 30 ms frames, of the normalised
           autocorrelation's highest peak between 70 Hz and 1 kHz: near 1 a
           clear pitch, under 0.5 none)
  engine   the loop at the game's pitches: firing rate, centroid, share of
           the power above 1 kHz
  music    the race loops' long-term spectra (power in third-octave bands
           from 50 Hz to 16 kHz, each spectrum set to the same total level)
           and the mean distance between them, pair by pair (the RMS of the
           band differences, dB)
  grooves  the hand-drum grooves' lengths (they play on a 5.0 s timer)
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mix  # noqa: E402

RATE = make_mix.RATE

CRIES = make_mix.CRIES
OUCHES = make_mix.OUCHES
RACES = make_mix.RACES
GROOVES = ["Bongo Groove %02d.caf" % n for n in (2, 3, 4, 5)]
# The engine's pitches in the game: at the start, idling, pulling away, at
# full throttle and in the air (make_mix.PLAYS).
ENGINE_PITCHES = (make_mix.ENGINE_START, make_mix.ENGINE_IDLE, make_mix.ENGINE_PULLING, make_mix.ENGINE_FULL,
                  make_mix.ENGINE_AIRBORNE)
GROOVE_TIMER = 5.0

# Bars the figures must reach.
VOICE_PRESENCE = 0.08       # share of a voice's power between 2 and 5 kHz
VOICE_CLARITY = 0.5
ENGINE_ABOVE_1K = 0.15      # share of the engine's power above 1 kHz at every game pitch
PALETTE_DISTANCE = 8.3      # dB


def mono(x):
    return np.atleast_2d(x).mean(axis=0)


def power_spectrum(x, size=4096):
    """Mean power per bin over hann windows (half overlapping)."""
    x = np.asarray(x, dtype=float)
    if len(x) < size:
        x = np.concatenate([x, np.zeros(size - len(x))])
    w = np.hanning(size)
    hops = range(0, len(x) - size + 1, size // 2)
    p = np.zeros(size // 2 + 1)
    for s in hops:
        p += np.abs(np.fft.rfft(x[s:s + size] * w)) ** 2
    return np.fft.rfftfreq(size, 1 / RATE), p / len(hops)


def centroid_and_shares(x):
    f, p = power_spectrum(x)
    total = float(np.sum(p))
    return (float(np.sum(f * p) / total), float(np.sum(p[f > 1000]) / total),
            float(np.sum(p[(f >= 2000) & (f <= 5000)]) / total))


def pitch_clarity(x, frame=0.03):
    """The median over voiced frames (within 25 dB of the loudest) of the
    normalised autocorrelation's highest peak between 70 Hz and 1 kHz, and
    the median pitch found there."""
    n = int(frame * RATE)
    lo, hi = RATE // 1000, RATE // 70
    frames = [x[s:s + n] for s in range(0, len(x) - n + 1, n // 2)]
    energies = np.array([np.sum(f ** 2) for f in frames])
    if not len(frames) or energies.max() <= 0:
        return 0.0, 0.0
    clar, pitches = [], []
    for f, e in zip(frames, energies):
        if e < energies.max() * 10 ** (-25 / 10):
            continue
        f = f - f.mean()
        size = 1 << int(np.ceil(np.log2(2 * n)))
        ac = np.fft.irfft(np.abs(np.fft.rfft(f, size)) ** 2, size)[:n]
        # normalised by the energy of the parts that overlap at each lag
        c = np.cumsum(f[::-1] ** 2)[::-1]
        norm = np.sqrt(c[0] * c[np.arange(n)]) + 1e-12
        r = ac / norm
        lag = lo + int(np.argmax(r[lo:hi]))
        clar.append(float(r[lag]))
        pitches.append(RATE / lag)
    return float(np.median(clar)), float(np.median(pitches))


def firing_rate(x):
    """The engine's firing: the shortest lag between 4 and 30 ms at which
    the sound repeats nearly as strongly as at its strongest (a twin's
    uneven pair of firings repeats a little more strongly over two)."""
    lo, hi = int(0.004 * RATE), int(0.03 * RATE)
    ac = np.fft.irfft(np.abs(np.fft.rfft(x)) ** 2, len(x))[lo:hi]
    peaks = [i for i in range(1, len(ac) - 1) if ac[i] >= ac[i - 1] and ac[i] >= ac[i + 1]]
    best = max(ac[i] for i in peaks)
    return RATE / (lo + next(i for i in peaks if ac[i] >= 0.8 * best))


def third_octave_levels(x):
    f, p = power_spectrum(x, 8192)
    centres = 1000 * 2 ** (np.arange(-13, 13) / 3)          # 125 Hz ... 16 kHz? from 50 Hz
    centres = centres[(centres >= 50) & (centres <= 16000)]
    levels = []
    for c in centres:
        band = (f >= c * 2 ** (-1 / 6)) & (f < c * 2 ** (1 / 6))
        levels.append(np.sum(p[band]))
    levels = np.array(levels)
    return centres, 10 * np.log10(levels / np.sum(levels) + 1e-20)


def palette(folder):
    spectra = {n: third_octave_levels(mono(make_mix.decode(os.path.join(folder, n))))[1] for n in RACES}
    names = list(spectra)
    d = []
    for i in range(len(names)):
        for j in range(i + 1, len(names)):
            d.append(float(np.sqrt(np.mean((spectra[names[i]] - spectra[names[j]]) ** 2))))
    return float(np.mean(d)), float(np.min(d)), spectra


def figures(folder):
    lines, failures = [], []
    lines.append("%-16s %8s %7s %7s %8s %8s" % ("voice", "centroid", ">1k", "2-5k", "clarity", "pitch"))
    for name in CRIES + OUCHES:
        x = mono(make_mix.decode(os.path.join(folder, name)))
        c, above, presence = centroid_and_shares(x)
        clarity, pitch = pitch_clarity(x)
        lines.append("%-16s %6.0f Hz %6.1f%% %6.1f%% %8.2f %5.0f Hz" % (name, c, 100 * above, 100 * presence,
                                                                       clarity, pitch))
        if presence < VOICE_PRESENCE:
            failures.append("%s: %.1f%% of its power between 2 and 5 kHz (at least %.0f%%)" % (
                name, 100 * presence, 100 * VOICE_PRESENCE))
        if clarity < VOICE_CLARITY:
            failures.append("%s: pitch clarity %.2f (at least %.2f)" % (name, clarity, VOICE_CLARITY))
    motor = mono(make_mix.decode(os.path.join(folder, "motor1.m4v")))
    lines.append("%-16s %8s %9s %7s" % ("engine pitch", "firing", "centroid", ">1k"))
    for pitch in sorted(set(ENGINE_PITCHES)):
        y = mono(make_mix.at_pitch_loop(motor, pitch))
        c, above, _ = centroid_and_shares(y)
        lines.append("%-16.2f %6.1f Hz %6.0f Hz %6.1f%%" % (pitch, firing_rate(y), c, 100 * above))
        if above < ENGINE_ABOVE_1K:
            failures.append("engine at pitch %.2f: %.1f%% of its power above 1 kHz (at least %.0f%%)" % (
                pitch, 100 * above, 100 * ENGINE_ABOVE_1K))
    mean, least, _ = palette(folder)
    lines.append("race loops: long-term spectra %.1f dB apart on average (closest pair %.1f dB)" % (mean, least))
    if mean < PALETTE_DISTANCE:
        failures.append("race loops %.1f dB apart (at least %.1f)" % (mean, PALETTE_DISTANCE))
    for name in GROOVES:
        x = make_mix.decode(os.path.join(folder, name))
        seconds = x.shape[1] / RATE
        tail = float(np.max(np.abs(x[:, -int(0.05 * RATE):])))
        lines.append("%-22s %.3f s, last 50 ms peak %.1f dBFS" % (name, seconds, 20 * np.log10(max(tail, 1e-9))))
        if abs(seconds - GROOVE_TIMER) > 0.5 / RATE * 2:
            failures.append("%s lasts %.3f s, not the timer's %.1f s" % (name, seconds, GROOVE_TIMER))
    return lines, failures


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        raise SystemExit(__doc__)
    lines, failures = figures(args[0])
    print("\n".join(lines + ["FAIL  " + f for f in failures]))
    if "--check" in args and failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
