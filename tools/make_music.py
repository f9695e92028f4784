#!/usr/bin/python3
"""The game's music, made by a small pattern sequencer, rendered to Ogg
Vorbis, stereo, 44100 Hz (oggenc with a fixed stream serial, so a second
run gives the same bytes).

    make_music.py OUT_DIR [--only NAME] [--part K/N] [--wav]
    make_music.py --measure DIR      decode every piece with sox and measure
                                     it: length, peak, loudness, tuning and
                                     key, the loop seams; exit 1 on a failure

Writes "race1.m4v" ... "race17.m4v": seamless loops of whole bars, each at
least a minute long, each with its own arrangement (an intro, then sections
that change drums, bass figure, chords and lead), its own instrument
palette, drum kit, drum groove and bass line. Every tail that rings past the
loop's end, the reverb's included, is folded back onto its start, so the
last sample leads into the first. Also "menuAudio.m4v" (a tune with an
ending, played once; mono, for memory) and "Bongo Groove 02.caf" ... "05.caf" (short
hand-drum grooves). Levels are loudness, not peak: the race loops and the
menu tune sit at make_mix.MUSIC_FILE_LUFS (integrated), the grooves where
make_mix puts them. --wav keeps the 16-bit WAV beside each file for
listening. --part K/N makes every N-th piece from the K-th (0-based), so N
processes can share the work.
"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mix  # noqa: E402
import sound_figures  # noqa: E402

RATE = 44100
SERIAL = 20120501   # the Ogg stream serial of every file (oggenc -s)
QUALITY = "2"       # oggenc quality: about 96 kbit/s for stereo at 44100 Hz
MIN_LOOP_SECONDS = 60.0

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}

# Drum grooves, one bar of 16 steps: K kick, S snare, g ghost snare, h closed
# hat, o open hat, c clap, r rim, t low tom, m mid tom, b cowbell, k shaker,
# q conga. Several letters may share a step. Each race loop takes one as its
# own and changes it further with its seed (ghost notes, kicks moved).
DRUMS = {
    "rock":     ["Kh", "h", "h", "h", "Sh", "h", "Kh", "h", "Kh", "h", "Kh", "h", "Sh", "h", "h", "o"],
    "four":     ["K", "h", "o", "h", "KS", "h", "o", "h", "K", "h", "o", "h", "KS", "h", "o", "h"],
    "break":    ["Kh", "", "h", "K", "Sh", "", "hK", "", "h", "K", "Kh", "", "Sh", "", "h", "r"],
    "halftime": ["Kh", "h", "h", "h", "h", "h", "Kh", "h", "Sh", "h", "h", "h", "h", "K", "h", "h"],
    "shuffle":  ["Kh", "", "h", "", "Sh", "", "h", "K", "Kh", "", "h", "", "Sh", "", "h", "h"],
    "gallop":   ["Kh", "h", "K", "h", "Sh", "h", "K", "h", "Kh", "h", "K", "h", "Sh", "h", "Kc", "h"],
    "disco":    ["Kh", "k", "o", "k", "KSh", "k", "o", "k", "Kh", "k", "o", "k", "KSh", "k", "o", "k"],
    "latin":    ["Kq", "h", "hq", "K", "rh", "q", "Kh", "q", "Kq", "h", "rh", "q", "Kh", "q", "rh", "q"],
    "punk":     ["KSh", "h", "KSh", "h", "KSh", "h", "KSh", "h", "KSh", "h", "KSh", "h", "KSh", "h", "KSh", "h"],
    "reggae":   ["h", "", "h", "", "h", "", "h", "", "KSh", "", "h", "", "h", "", "h", "r"],
    "twostep":  ["Kh", "", "h", "", "Sh", "", "h", "K", "", "K", "h", "", "Sh", "", "h", "g"],
    "train":    ["Kh", "g", "g", "h", "Sh", "g", "g", "h", "Kh", "g", "g", "h", "Sh", "g", "gS", "h"],
    "cowbell":  ["Kb", "h", "h", "b", "Sh", "h", "b", "h", "Kb", "h", "h", "b", "Sh", "h", "Kb", "h"],
}
# The last bar of a section: the groove's first half, then a fill.
FILLS = [
    ["", "", "", "", "", "", "", "", "KS", "", "S", "S", "S", "", "S", "S"],
    ["", "", "", "", "", "", "", "", "m", "m", "t", "t", "S", "m", "t", "KS"],
    ["", "", "", "", "", "", "", "", "S", "g", "S", "g", "S", "S", "S", "S"],
    ["", "", "", "", "", "", "", "", "Km", "", "m", "t", "", "t", "KS", "o"],
]

# Bass rhythms over one bar of 16 steps: (step, length in steps, which note:
# "r" root, "o" octave, "f" fifth, "t" third, "a" the note a step below the
# next bar's root, "s" the sixth).
BASS = {
    "eighths": [(i * 2, 2, "r") for i in range(8)],
    "octaves": [(i * 2, 2, "r" if i % 2 == 0 else "o") for i in range(8)],
    "pump": [(0, 3, "r"), (3, 1, "r"), (6, 2, "f"), (8, 3, "r"), (11, 1, "o"), (14, 2, "f")],
    "walk": [(0, 4, "r"), (4, 4, "t"), (8, 4, "f"), (12, 4, "a")],
    "sync": [(0, 3, "r"), (3, 3, "r"), (6, 2, "o"), (10, 2, "f"), (12, 2, "r"), (14, 2, "t")],
    "gallop": [(0, 2, "r"), (3, 1, "r"), (4, 2, "r"), (7, 1, "r"), (8, 2, "f"), (11, 1, "f"), (12, 2, "o"),
               (15, 1, "a")],
    "dub": [(0, 6, "r"), (6, 2, "f"), (10, 4, "o"), (14, 2, "a")],
    "disco": [(0, 1, "r"), (2, 1, "o"), (4, 1, "r"), (6, 1, "o"), (8, 1, "r"), (10, 1, "o"), (12, 1, "f"),
              (14, 1, "o")],
    "root5": [(0, 4, "r"), (6, 2, "r"), (8, 4, "f"), (14, 2, "f")],
    "rolling": [(i, 1, "rrofrrotrrofrsfa"[i]) for i in range(16)],
    "tumbao": [(3, 3, "f"), (6, 2, "r"), (11, 3, "f"), (14, 2, "o")],
}

# The seventeen race loops: key (MIDI note of the tonic), scale, tempo,
# drum groove and kit, bass figure and voice, chord style, lead and the
# counter-melody's voice, progression (scale degrees, one per bar, four
# bars) and the seed of the melodies and variations. No two share the same
# palette of lead, bass voice, chords and kit.
RACES = [
    dict(key=50, scale="mixolydian", tempo=132, drums="rock", kit="garage", bass="eighths", bassv="pick",
         chords="stabs", lead="square", counter="organ", prog=[0, 6, 3, 0], swing=0.0, seed=101),
    dict(key=45, scale="minor", tempo=140, drums="four", kit="electro", bass="octaves", bassv="saw",
         chords="arp", lead="saw", counter="bell", prog=[0, 5, 6, 4], swing=0.0, seed=102),
    dict(key=52, scale="major", tempo=118, drums="shuffle", kit="jazz", bass="walk", bassv="upright",
         chords="organ", lead="whistle", counter="marimba", prog=[0, 3, 4, 3], swing=0.33, seed=103),
    dict(key=47, scale="dorian", tempo=124, drums="break", kit="funk", bass="sync", bassv="fm",
         chords="pad", lead="brass", counter="pluck", prog=[0, 3, 0, 4], swing=0.12, seed=104),
    dict(key=55, scale="major", tempo=146, drums="gallop", kit="garage", bass="gallop", bassv="square",
         chords="strum", lead="chip", counter="whistle", prog=[0, 4, 5, 3], swing=0.0, seed=105),
    dict(key=41, scale="minor", tempo=100, drums="halftime", kit="big", bass="dub", bassv="sub",
         chords="pad", lead="flute", counter="bell", prog=[0, 6, 5, 6], swing=0.08, seed=106),
    dict(key=53, scale="mixolydian", tempo=136, drums="cowbell", kit="funk", bass="pump", bassv="pick",
         chords="stabs", lead="organ", counter="brass", prog=[0, 6, 0, 3], swing=0.0, seed=107),
    dict(key=48, scale="major", tempo=128, drums="disco", kit="electro", bass="disco", bassv="saw",
         chords="pluckarp", lead="bell", counter="saw", prog=[0, 5, 3, 4], swing=0.0, seed=108),
    dict(key=46, scale="dorian", tempo=112, drums="reggae", kit="jazz", bass="dub", bassv="upright",
         chords="stabs", lead="marimba", counter="flute", prog=[0, 0, 3, 3], swing=0.3, seed=109),
    dict(key=51, scale="minor", tempo=150, drums="punk", kit="garage", bass="eighths", bassv="square",
         chords="strum", lead="saw", counter="chip", prog=[0, 5, 2, 6], swing=0.0, seed=110),
    dict(key=56, scale="major", tempo=122, drums="latin", kit="latin", bass="tumbao", bassv="fm",
         chords="arp", lead="marimba", counter="whistle", prog=[3, 4, 0, 5], swing=0.1, seed=111),
    dict(key=43, scale="mixolydian", tempo=116, drums="train", kit="big", bass="root5", bassv="pick",
         chords="organ", lead="brass", counter="square", prog=[0, 6, 3, 4], swing=0.05, seed=112),
    dict(key=49, scale="minor", tempo=134, drums="twostep", kit="electro", bass="rolling", bassv="sub",
         chords="pad", lead="pluck", counter="saw", prog=[0, 3, 6, 4], swing=0.0, seed=113),
    dict(key=54, scale="dorian", tempo=126, drums="break", kit="big", bass="sync", bassv="saw",
         chords="pluckarp", lead="flute", counter="organ", prog=[0, 3, 1, 4], swing=0.0, seed=114),
    dict(key=44, scale="major", tempo=108, drums="shuffle", kit="latin", bass="walk", bassv="fm",
         chords="strum", lead="bell", counter="marimba", prog=[0, 4, 3, 4], swing=0.28, seed=115),
    dict(key=57, scale="minor", tempo=144, drums="rock", kit="funk", bass="gallop", bassv="square",
         chords="brass", lead="whistle", counter="pluck", prog=[0, 6, 5, 4], swing=0.0, seed=116),
    dict(key=42, scale="mixolydian", tempo=138, drums="four", kit="garage", bass="rolling", bassv="pick",
         chords="arp", lead="chip", counter="brass", prog=[0, 3, 6, 0], swing=0.0, seed=117),
]

# Drum kits: the kick's pitch (start, end Hz) and length, the snare's tone
# and snap, the hats' brightness, each kit's room.
KITS = {
    "garage": dict(kick=(150, 52, 0.11), snare=(200, 0.07, 0.5), hat=0.9, room=0.18),
    "electro": dict(kick=(120, 44, 0.2), snare=(180, 0.05, 0.8), hat=1.0, room=0.12),
    "jazz": dict(kick=(110, 60, 0.08), snare=(230, 0.09, 0.35), hat=0.7, room=0.3),
    "funk": dict(kick=(160, 55, 0.09), snare=(240, 0.05, 0.7), hat=0.85, room=0.15),
    "big": dict(kick=(130, 40, 0.16), snare=(170, 0.12, 0.6), hat=0.75, room=0.35),
    "latin": dict(kick=(140, 58, 0.1), snare=(260, 0.05, 0.4), hat=0.8, room=0.22),
}


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def env_adsr(n, a, d, s, r, hold):
    """Attack, decay to sustain level s, hold until `hold` samples, release."""
    a, d, r = max(1, int(a * RATE)), max(1, int(d * RATE)), max(1, int(r * RATE))
    hold = max(1, min(hold, n))
    i = np.arange(n)
    e = np.where(i < a, i / a, s + (1 - s) * np.exp(-(i - a) / d))
    last = e[hold - 1]
    rel = np.arange(n - hold)
    e[hold:] = last * np.exp(-rel / (r / 4.0))
    return e


def additive(freq, n, harmonics, tilt, bright_decay=0.0, odd_only=False, detune=0.0, phase0=0.0, top=None):
    """A band-limited harmonic tone; upper harmonics fade with time when
    bright_decay > 0, as a closing filter would; top stops below that
    frequency."""
    t = np.arange(n) / RATE
    out = np.zeros(n)
    limit = min(top or RATE / 2, RATE / 2 - 2000)
    for k in range(1, harmonics + 1):
        if odd_only and k % 2 == 0:
            continue
        if freq * k >= limit:
            break
        amp = 1.0 / k ** tilt
        if bright_decay:
            amp = amp * np.exp(-t * bright_decay * (k - 1))
        out += amp * np.sin(2 * np.pi * freq * k * t * (1 + detune) + phase0 * k)
    return out


def noise_filtered(rng, n, low, high):
    """White noise kept between two frequencies (in the frequency domain)."""
    bins = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    bins *= (f > low) & (f < high)
    return np.fft.irfft(bins, n)


# ---------------------------------------------------------------- drums

def kick(rng, kit):
    f0, f1, tau = KITS[kit]["kick"]
    n = int((tau * 3 + 0.05) * RATE)
    t = np.arange(n) / RATE
    f = f1 + (f0 - f1) * np.exp(-t / 0.03)
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / tau)
    click = noise_filtered(rng, n, 1000, 8000) * np.exp(-t / 0.002) * 0.4
    return x + click


def snare(rng, kit):
    tone, tau, snap = KITS[kit]["snare"]
    n = int(0.25 * RATE)
    t = np.arange(n) / RATE
    noise = noise_filtered(rng, n, 1200, 12000)
    body = np.sin(2 * np.pi * tone * t) + 0.5 * np.sin(2 * np.pi * tone * 1.7 * t)
    return snap * noise * np.exp(-t / tau) * 1.6 + 0.7 * body * np.exp(-t / 0.035)


def hat(rng, kit, open_):
    bright = KITS[kit]["hat"]
    n = int((0.22 if open_ else 0.06) * RATE)
    t = np.arange(n) / RATE
    noise = noise_filtered(rng, n, 5000 + 3000 * bright, 16000)
    # a metallic ring: a few square-ish partials under the noise
    ring = sum(np.sign(np.sin(2 * np.pi * f * t)) for f in (317, 540, 811)) * 0.08
    return (noise * 1.6 + ring) * np.exp(-t / (0.07 if open_ else 0.014))


def clap(rng):
    n = int(0.2 * RATE)
    t = np.arange(n) / RATE
    noise = noise_filtered(rng, n, 800, 6000)
    e = np.exp(-t / 0.05)
    for d in (0.0, 0.011, 0.022):
        e += np.where(t >= d, np.exp(-(t - d) / 0.004), 0) * 0.8
    return noise * e * 0.8


def rim(rng):
    n = int(0.06 * RATE)
    t = np.arange(n) / RATE
    return np.sin(2 * np.pi * 1700 * t) * np.exp(-t / 0.01) + 0.3 * noise_filtered(rng, n, 2000, 9000) * \
        np.exp(-t / 0.004)


def tom(rng, freq):
    n = int(0.35 * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.4 * np.exp(-t / 0.04))
    return np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.12) + \
        0.2 * noise_filtered(rng, n, 300, 4000) * np.exp(-t / 0.01)


def cowbell():
    n = int(0.3 * RATE)
    t = np.arange(n) / RATE
    x = np.sign(np.sin(2 * np.pi * 562 * t)) + np.sign(np.sin(2 * np.pi * 845 * t))
    x = np.fft.irfft(np.fft.rfft(x) * (np.fft.rfftfreq(n, 1 / RATE) < 6000), n)
    return 0.5 * x * (np.exp(-t / 0.015) * 0.6 + np.exp(-t / 0.09) * 0.4)


def shaker(rng):
    n = int(0.07 * RATE)
    t = np.arange(n) / RATE
    return noise_filtered(rng, n, 4000, 14000) * np.sin(np.pi * t / t[-1]) ** 2


def bongo(freq, rng, length=0.2, slap=False):
    n = int(length * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.35 * np.exp(-t / 0.015))
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / (0.05 if slap else 0.09))
    x += 0.5 * np.sin(2 * np.pi * np.cumsum(f * 1.59) / RATE) * np.exp(-t / 0.03)
    # the skin's slap: a burst of noise, faded in over a third of a
    # millisecond so the hit starts hard but without a click
    m = 80
    x[:m] += rng.standard_normal(m) * np.linspace(0.6 if slap else 0.25, 0, m) * np.minimum(1, np.arange(m) / 16)
    return x


def drum_kit(rng, kit):
    k = {"K": kick(rng, kit), "S": snare(rng, kit), "h": hat(rng, kit, False), "o": hat(rng, kit, True),
         "c": clap(rng), "r": rim(rng), "t": tom(rng, 95), "m": tom(rng, 140), "b": cowbell(), "k": shaker(rng),
         "q": bongo(230, rng, 0.25)}
    k["g"] = snare(rng, kit) * 0.3
    return k


# Each instrument: (gain, pan -1 left .. 1 right, reverb send)
DRUM_MIX = {"K": (0.8, 0.0, 0.0), "S": (0.5, 0.05, 0.2), "g": (0.5, 0.05, 0.1), "h": (0.2, 0.35, 0.0),
            "o": (0.16, 0.35, 0.05), "c": (0.4, -0.1, 0.25), "r": (0.3, -0.2, 0.1), "t": (0.45, -0.4, 0.15),
            "m": (0.42, 0.3, 0.15), "b": (0.22, 0.45, 0.1), "k": (0.14, -0.45, 0.0), "q": (0.35, -0.35, 0.1)}


# ---------------------------------------------------------------- pitched voices

def bass_note(voice, freq, length):
    n = int(length * RATE)
    total = n + int(0.06 * RATE)
    t = np.arange(total) / RATE
    if voice == "saw":
        x = additive(freq, total, 30, 1.0, bright_decay=3.0, top=5000) * 0.9
        return x * env_adsr(total, 0.004, 0.2, 0.8, 0.04, n)
    if voice == "upright":
        x = np.sin(2 * np.pi * freq * t) + 0.35 * np.sin(4 * np.pi * freq * t) * np.exp(-t / 0.08)
        return x * env_adsr(total, 0.006, 0.25, 0.3, 0.05, n)
    if voice == "fm":
        x = np.sin(2 * np.pi * freq * t + 2.5 * np.exp(-t / 0.07) * np.sin(2 * np.pi * freq * t))
        return x * env_adsr(total, 0.003, 0.2, 0.6, 0.04, n)
    if voice == "square":
        x = additive(freq, total, 25, 1.0, bright_decay=5.0, odd_only=True, top=5000)
        return 0.9 * x * env_adsr(total, 0.003, 0.15, 0.7, 0.03, n)
    if voice == "sub":
        x = np.sin(2 * np.pi * freq * t) + 0.12 * np.sin(4 * np.pi * freq * t)
        return 1.1 * x * env_adsr(total, 0.012, 0.3, 0.9, 0.06, n)
    # "pick": a picked electric bass
    x = additive(freq, total, 14, 1.0, bright_decay=9.0) + 0.6 * np.sin(2 * np.pi * freq * t)
    return x * env_adsr(total, 0.004, 0.15, 0.7, 0.04, n)


def chord_note(style_, freq, length):
    n = int(length * RATE)
    if style_ == "pad":
        tail = int(0.4 * RATE)
        x = additive(freq, n + tail, 10, 1.3, detune=0.003) + additive(freq, n + tail, 10, 1.3, detune=-0.003,
                                                                       phase0=1.0)
        return 0.5 * x * env_adsr(n + tail, 0.12, 0.6, 0.8, 0.35, n)
    if style_ == "organ":
        tail = int(0.05 * RATE)
        t = np.arange(n + tail) / RATE
        x = sum(a * np.sin(2 * np.pi * freq * k * t) for k, a in ((0.5, 0.6), (1, 1), (2, 0.6), (3, 0.35), (4, 0.25),
                                                                   (6, 0.12)) if freq * k < 15000)
        x *= 1 + 0.12 * np.sin(2 * np.pi * 6.3 * t)
        return 0.45 * x * env_adsr(n + tail, 0.01, 0.1, 0.9, 0.04, n)
    if style_ in ("strum", "pluck"):
        tail = int(0.5 * RATE)
        x = additive(freq, n + tail, 24, 0.9, bright_decay=6.0, top=9000)
        return 0.7 * x * env_adsr(n + tail, 0.002, 0.4, 0.25, 0.2, n)
    if style_ == "brass":
        tail = int(0.1 * RATE)
        t = np.arange(n + tail) / RATE
        swell = np.minimum(t / 0.06, 1)
        x = sum(np.sin(2 * np.pi * freq * k * t) / k * swell ** (0.5 * k) for k in range(1, 16) if freq * k < 12000)
        return 0.6 * x * env_adsr(n + tail, 0.03, 0.2, 0.8, 0.08, n)
    # electric-piano-like: sine with a decaying second-harmonic bark
    tail = int(0.25 * RATE)
    t = np.arange(n + tail) / RATE
    x = np.sin(2 * np.pi * freq * t + 1.2 * np.exp(-t / 0.15) * np.sin(2 * np.pi * freq * 2 * t))
    return x * env_adsr(n + tail, 0.003, 0.35, 0.45, 0.15, n)


def lead_note(voice, freq, length):
    n = int(length * RATE)
    tail = int(0.12 * RATE)
    t = np.arange(n + tail) / RATE
    vib = 1 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.15) / 0.2, 0, 1)
    phase = np.cumsum(freq * vib) / RATE
    total = n + tail
    if voice == "bell":
        x = np.sin(2 * np.pi * phase + 2.0 * np.exp(-t / 0.3) * np.sin(2 * np.pi * phase * 3.5))
        return x * env_adsr(total, 0.002, 0.5, 0.35, 0.1, n)
    if voice == "whistle":
        x = np.sin(2 * np.pi * phase) + 0.1 * np.sin(4 * np.pi * phase)
        return x * env_adsr(total, 0.02, 0.3, 0.85, 0.08, n)
    if voice == "flute":
        x = np.sin(2 * np.pi * phase) + 0.25 * np.sin(4 * np.pi * phase) + 0.08 * np.sin(6 * np.pi * phase)
        breath = np.random.default_rng(int(freq * 10)).standard_normal(total)
        breath = np.convolve(breath, np.ones(5) / 5, mode="same") * 0.12
        return (x + breath) * env_adsr(total, 0.05, 0.3, 0.8, 0.08, n)
    if voice == "marimba":
        x = np.sin(2 * np.pi * phase) + 0.5 * np.sin(2 * np.pi * 4 * phase) * np.exp(-t / 0.03)
        return x * np.exp(-t / 0.25) * np.minimum(t / 0.002, 1)
    if voice == "pluck":
        x = sum(np.sin(2 * np.pi * k * phase) / k * np.exp(-t * 6 * k) for k in range(1, 14) if freq * k < 12000)
        return 1.2 * x * np.exp(-t / 0.4) * np.minimum(t / 0.002, 1) * env_adsr(total, 0.001, 1, 1, 0.05, n)
    if voice == "organ":
        x = sum(a * np.sin(2 * np.pi * k * phase) for k, a in ((1, 1), (2, 0.5), (3, 0.4), (4, 0.2), (8, 0.1))
                if freq * k < 15000)
        return 0.6 * x * env_adsr(total, 0.008, 0.1, 0.9, 0.05, n)
    if voice == "brass":
        swell = np.minimum(t / 0.08, 1)
        x = sum(np.sin(2 * np.pi * k * phase) / k * swell ** (0.4 * k) for k in range(1, 18) if freq * k < 12000)
        return 0.7 * x * env_adsr(total, 0.03, 0.3, 0.8, 0.08, n)
    out = np.zeros(total)
    if voice == "chip":
        for k in range(1, 30):
            if freq * k > 14000:
                break
            out += abs(np.sin(np.pi * k * 0.25)) / k * np.sin(2 * np.pi * k * phase)
        return 0.8 * out * env_adsr(total, 0.002, 0.2, 0.75, 0.03, n)
    odd = voice == "square"
    for k in range(1, 24):
        if odd and k % 2 == 0:
            continue
        if freq * k > 12000:
            break
        out += np.sin(2 * np.pi * k * phase) / k ** (1.0 if odd else 1.15)
    return 0.7 * out * env_adsr(total, 0.006, 0.25, 0.7, 0.07, n)


# ---------------------------------------------------------------- mixing

class Mix:
    """A stereo buffer of a piece's length plus room for tails, and a
    stereo reverb send."""

    def __init__(self, seconds, tail=3.0):
        self.length = int(round(seconds * RATE))
        self.dry = np.zeros((2, self.length + int(tail * RATE)))
        self.send = np.zeros_like(self.dry)

    def add(self, start, x, gain=1.0, pan=0.0, reverb=0.0):
        s = int(round(start))
        if s < 0:
            x = x[-s:]
            s = 0
        e = min(self.dry.shape[1], s + len(x))
        if e <= s:
            return
        # constant-power pan, centre at unity on each side
        angle = (pan + 1) * np.pi / 4
        left, right = np.cos(angle) * np.sqrt(2), np.sin(angle) * np.sqrt(2)
        part = gain * x[:e - s]
        self.dry[0, s:e] += left * part
        self.dry[1, s:e] += right * part
        if reverb:
            self.send[0, s:e] += reverb * left * part
            self.send[1, s:e] += reverb * right * part


class Notes:
    """Renders each distinct note once: a piece repeats its notes many times."""

    def __init__(self):
        self.cache = {}

    def get(self, fn, *args):
        key = (fn.__name__,) + tuple(round(a, 3) if isinstance(a, float) else a for a in args)
        if key not in self.cache:
            self.cache[key] = fn(*args)
        return self.cache[key]


def reverb_ir(seconds, rng):
    """A stereo room: two decaying noises, darker in the tail."""
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    out = []
    for _ in range(2):
        ir = rng.standard_normal(n) * np.exp(-t / (seconds / 5.0))
        ir = np.convolve(ir, np.ones(10) / 10, mode="same")
        ir[:int(0.015 * RATE)] = 0   # pre-delay
        out.append(ir / np.sqrt(np.sum(ir ** 2)) * 0.6)
    return np.array(out)


def finish_loop(mix, rng):
    """Folds everything past the loop's end back onto its start and adds the
    reverb circularly, so the loop repeats without a seam."""
    n = mix.length
    dry = mix.dry[:, :n].copy()
    send = mix.send[:, :n].copy()
    for k in range(n, mix.dry.shape[1], n):
        m = min(n, mix.dry.shape[1] - k)
        dry[:, :m] += mix.dry[:, k:k + m]
        send[:, :m] += mix.send[:, k:k + m]
    ir = reverb_ir(1.6, rng)
    # the reverb's circular convolution: a linear one at a fast FFT size,
    # its tail folded back onto the loop's start
    size = 1 << int(np.ceil(np.log2(n + ir.shape[1])))
    wet = np.fft.irfft(np.fft.rfft(send, size, axis=1) * np.fft.rfft(ir, size, axis=1), size, axis=1)
    out = dry + wet[:, :n]
    for k in range(n, size, n):
        m = min(n, size - k)
        out[:, :m] += wet[:, k:k + m]
    return out


def finish_once(mix, rng):
    """A piece with an ending: tails kept, reverb appended."""
    ir = reverb_ir(1.6, rng)
    n = mix.dry.shape[1] + ir.shape[1]
    size = 1 << int(np.ceil(np.log2(n)))
    wet = np.fft.irfft(np.fft.rfft(mix.send, size, axis=1) * np.fft.rfft(ir, size, axis=1), size, axis=1)[:, :n]
    out = np.zeros((2, n))
    out[:, :mix.dry.shape[1]] += mix.dry
    return out + wet


# Where the limiter holds a piece's peaks before encoding (-1.4 dBFS): the
# codec's overshoot stays under DECODED_PEAK (encode lowers it where not).
CEILING = 0.85


class Mastering:
    """Brings a piece to its loudness (measure(x) in LUFS) under a
    look-ahead limiter at a ceiling (round the loop for a loop), so that
    the loudness holds and the codec's overshoot stays clear of full scale:
    the gain in is raised until the limited piece measures its target.

    A loop is then mastered once more from the piece as rendered through an
    equaliser that gives it back its long-term spectrum: the limiter bites
    on the strongest hits, a bass-heavy colour's kick and bass most, and
    would draw the loops' colours together (the race loops' distance apart,
    sound_figures).

    Called again under a lower ceiling (the codec overshot), it masters the
    piece as rendered once more, starting from the gains that brought it to
    its loudness last time."""

    def __init__(self, x, target, measure, loop=False):
        self.x = x - np.mean(x, axis=1, keepdims=True)
        self.target, self.measure, self.loop = target, measure, loop
        self.found = [None, None]     # per pass: (ceiling, gain in dB, slope)
        self.first = None             # the first pass's Search, kept for the next ceiling

    def __call__(self, ceiling=CEILING):
        if self.first is None:
            self.first = Search(self.x, self.target, self.measure, self.loop)
        y = self.limited(0, self.first, ceiling)
        if self.loop:
            z = with_spectrum_of(self.x, self.x, y)
            y = self.limited(1, Search(z, self.target, self.measure, self.loop), ceiling)
        return y

    def limited(self, stage, search, ceiling):
        last = self.found[stage] or (self.found[0] if stage else None)
        start = None
        if last:
            # the limiter's gain is the same for a piece and ceiling scaled
            # alike: the ceiling's fall in dB, given back at the slope found
            was, gain, slope = last
            fall = 20 * np.log10(was / ceiling)
            start = (gain - fall + fall / slope, slope)
        y, gain, slope = search.run(ceiling, start)
        self.found[stage] = (ceiling, gain, slope)
        return y


def master(x, target, measure, ceiling=CEILING, loop=False):
    """The piece mastered once (Mastering)."""
    return Mastering(x, target, measure, loop)(ceiling)


def limited_to(x, target, measure, ceiling, loop):
    """x brought to its loudness under the limiter alone."""
    return Search(np.atleast_2d(x), target, measure, loop).run(ceiling)[0]


# The most gain the limiter may take off a piece's highest peak (dB). A
# race loop's is past where it gives back a hundredth of a LU a dB: a dense
# colour under the ceiling the codec leaves it stays as near its target as
# that brings it. The menu tune ends: its ending is raised by as much as its
# loudest bars are lowered, and must stay 30 dB under its level (measure).
MOST_LIMITING = 60.0
MOST_LIMITING_ONCE = 20.0


class Search:
    """The gain into the limiter that brings x to `target` (LUFS, by
    `measure`) within 0.02 LU.

    An integrated loudness is searched on x's K-weighted power under the
    limiter's gain (make_mix.power_under), a tenth of the work of filtering
    each try (a race loop's K-weighting is a second's work), and the
    limited piece found is then measured as it is: where that stands off
    the target, the search runs again for a target moved by as much."""

    def __init__(self, x, target, measure, loop):
        self.x, self.target, self.measure, self.loop = x, target, measure, loop
        self.heights = make_mix.block_heights(x)
        self.power = None
        if measure in (make_mix.integrated_loop, make_mix.integrated_once):
            self.power = make_mix.k_power(x, loop)

    def limited(self, gain, ceiling):
        scale = 10 ** (gain / 20)
        return make_mix.limit(self.x * scale, ceiling, self.loop, heights=self.heights * scale)

    def run(self, ceiling, start=None):
        """The limited piece, its gain and the loudness's slope against the
        gain last seen, from `start` (a gain and a slope) when given."""
        self.most = 20 * np.log10(ceiling / max(float(np.max(self.heights)), 1e-12)) + \
            (MOST_LIMITING if self.loop else MOST_LIMITING_ONCE)
        if self.power is None:
            def loudness(gain):
                return self.measure(self.limited(gain, ceiling))
            gain, slope = self.solve(loudness, self.target, start)
            return self.limited(gain, ceiling), gain, slope
        n = self.x.shape[1]

        def weighted(gain):
            scale = 10 ** (gain / 20)
            g = make_mix.limiter_gain(self.heights * scale, n, ceiling, self.loop)
            g = np.full(n, scale) if g is None else g * scale
            return make_mix.integrated_power(make_mix.power_under(self.power, g, self.loop))
        aim = self.target
        for _ in range(3):
            gain, slope = self.solve(weighted, aim, start)
            y = self.limited(gain, ceiling)
            off = self.measure(y) - self.target
            if abs(off) < 0.02 or (off < 0 and gain >= self.most):
                break
            aim -= off
            start = (gain, slope)
        return y, gain, slope

    def solve(self, loudness, target, start):
        if start:
            gain, slope = start
        else:
            gain, slope = target - loudness(0.0), 1.0
        tried = []
        for _ in range(12):
            have = loudness(gain)
            tried.append((gain, have))
            if abs(have - target) < 0.02:
                break
            # the limiter gives back less than the gain put in: the slope of
            # the two tries nearest the target says how much
            if len(tried) > 1:
                (g1, h1), (g2, h2) = sorted(tried, key=lambda t: abs(t[1] - target))[:2]
                if g1 != g2:
                    slope = float(np.clip((h1 - h2) / (g1 - g2), 0.05, 1.0))
            step = float(np.clip((target - have) / slope, -12.0, 12.0))
            if gain >= self.most and step > 0:
                break
            gain = min(gain + step, self.most)
        # the gain last tried, not the step after it
        gain = tried[-1][0] if abs(tried[-1][1] - target) < 0.02 else min(tried, key=lambda t: abs(t[1] - target))[0]
        return gain, slope


def with_spectrum_of(x, wanted, got):
    """The loop x through the equaliser that would turn got's long-term
    spectrum into wanted's (their third-octave levels, each set to the same
    total, the difference laid smoothly over log frequency), applied round
    the loop: the loop with a second of its own end before it and of its
    start after it, where the equaliser's response has died away, through
    one transform of a fast size (the loop's own length has large prime
    factors, and a transform of it takes seconds)."""
    centres, want = sound_figures.third_octave_levels(sound_figures.mono(wanted))
    _, have = sound_figures.third_octave_levels(sound_figures.mono(got))
    n, pad = x.shape[1], RATE
    wrapped = np.concatenate([x[:, np.arange(-pad, 0) % n], x, x[:, np.arange(pad) % n]], axis=1)
    size = 1 << int(np.ceil(np.log2(wrapped.shape[1])))
    f = np.fft.rfftfreq(size, 1 / RATE)
    db = np.interp(np.log(np.maximum(f, 1.0)), np.log(centres), want - have)
    return np.fft.irfft(np.fft.rfft(wrapped, size, axis=1) * 10 ** (db / 20), size, axis=1)[:, pad:pad + n]


# ---------------------------------------------------------------- melody

class Song:
    def __init__(self, key, scale, tempo, swing=0.0):
        self.key, self.scale, self.tempo, self.swing = key, SCALES[scale], tempo, swing
        self.step = 60.0 / tempo / 4 * RATE      # samples per 16th
        self.bar = self.step * 16

    def at(self, bar, step):
        """Sample position of a 16th step, swung."""
        pos = bar * self.bar + step * self.step
        if step % 2 == 1:
            pos += self.swing * self.step
        return pos

    def degree_midi(self, degree, octave=0):
        o, d = divmod(degree, 7)
        return self.key + 12 * (o + octave) + self.scale[d]

    def chord(self, root_degree, size=3):
        return [root_degree + 2 * i for i in range(size)]


RHYTHM_CELLS = [
    # (offsets within a beat of 4 steps, lengths); None = rest
    ([0], [4]), ([0, 2], [2, 2]), ([0, 3], [3, 1]), ([None], [4]), ([2], [2]), ([0, 1, 2, 3], [1, 1, 1, 1]),
    ([0, 2], [1, 2]),
]


def make_phrase(rng, song, chords, density):
    """Two bars of melody over two chords: rhythm cells per beat, chord
    tones on strong beats, steps between, a long chord tone at the end."""
    notes = []
    current = 7 + int(rng.integers(0, 5))   # scale degree in the middle register
    weights = np.array([3, 4, 2, 1.5, 1.5, density * 2, 1.5])
    weights = weights / weights.sum()
    for bar in range(2):
        tones = song.chord(chords[bar])
        for beat in range(4):
            if bar == 1 and beat == 3:
                break
            cell = RHYTHM_CELLS[int(rng.choice(len(RHYTHM_CELLS), p=weights))]
            for off, length in zip(*cell):
                if off is None:
                    continue
                strong = off == 0 and beat % 2 == 0
                if strong:
                    candidates = [t + 7 * o for t in tones for o in (0, 1, 2)]
                    current = min(candidates, key=lambda c: (abs(c - current), c))
                else:
                    current += int(rng.choice([-2, -1, -1, 1, 1, 2]))
                current = int(np.clip(current, 5, 16))
                notes.append((bar, beat * 4 + off, length, current))
        # the phrase ends on a chord tone held over the last beat
    tones = song.chord(chords[1])
    candidates = [t + 7 * o for t in tones for o in (0, 1, 2)]
    current = min(candidates, key=lambda c: abs(c - current))
    notes.append((1, 12, 4, int(np.clip(current, 5, 16))))
    return notes


def fit_to_chords(song, phrase, chords):
    """The same rhythm and contour over other chords: strong notes snap to
    the nearest tone of the chord under them."""
    out = []
    for bar, step, length, deg in phrase:
        if step % 8 == 0:
            tones = song.chord(chords[bar])
            deg = min([t + 7 * o for t in tones for o in (0, 1, 2)], key=lambda c: abs(c - deg))
        out.append((bar, step, length, deg))
    return out


def loop_bars(tempo):
    """Whole bars, an even number, lasting at least MIN_LOOP_SECONDS."""
    bar = 60.0 / tempo * 4
    bars = int(np.ceil(MIN_LOOP_SECONDS / bar - 1e-9))
    return bars + bars % 2


def sections(bars):
    """The arrangement: a four-bar intro, A and B of eight bars each, a
    breakdown C, and A again, brighter, with what is left (a short loop
    ends on its breakdown, whose drum roll leads back into the intro)."""
    rest = bars - 20
    c = rest if rest <= 6 else (4 if rest < 12 else 8)
    plan = [("intro", 0, 4), ("A", 4, 8), ("B", 12, 8), ("C", 20, c)]
    if rest > c:
        plan.append(("A2", 20 + c, rest - c))
    return plan


PERCUSSION = {"garage": "k", "electro": "c", "jazz": "r", "funk": "b", "big": "t", "latin": "q"}


def groove(tune, rng):
    """The loop's own groove: its family's pattern with its own ghost notes
    and a kick moved, and the variant its B section plays (a percussion part
    of the kit's own over it)."""
    main = [set(step) for step in DRUMS[tune["drums"]]]
    for step in rng.choice([3, 7, 11, 15, 5, 13], size=2, replace=False):
        if not main[step] & {"S", "K"}:
            main[step].add("g")
    kicks = [i for i in range(1, 16) if "K" in main[i] and i not in (0, 4, 8, 12)]
    if kicks:
        old = int(rng.choice(kicks))
        new = (old + int(rng.choice([-1, 1]))) % 16
        if new and not main[new] & {"S"}:
            main[old].discard("K")
            main[new].add("K")
    perc = PERCUSSION[tune["kit"]]
    figure = rng.choice(16, size=int(rng.integers(4, 8)), replace=False)
    variant = [set(s) for s in main]
    for step in figure:
        variant[int(step)].add(perc)
    breakdown = [set() for _ in range(16)]
    breakdown[0].add("K")
    breakdown[8].add("S")
    for step in range(2, 16, 4):
        breakdown[step].add("k" if perc != "k" else "r")
    return [sorted(s) for s in main], [sorted(s) for s in variant], [sorted(s) for s in breakdown]


CHORD_ALTERNATIVES = {"stabs": "pad", "arp": "organ", "pad": "pluckarp", "organ": "stabs", "strum": "brass",
                      "pluckarp": "pad", "brass": "strum"}


def play_chords(mix, notes, song, style_, bar, tones, gain):
    spread = np.linspace(-0.5, 0.5, len(tones))
    if style_ == "pad":
        for t, p in zip(tones, spread):
            mix.add(song.at(bar, 0), notes.get(chord_note, "pad", hz(t), song.bar / RATE), gain * 1.0, p, 0.5)
    elif style_ == "organ":
        for half in (0, 8):
            for t, p in zip(tones, spread):
                mix.add(song.at(bar, half), notes.get(chord_note, "organ", hz(t), song.step * 7.5 / RATE),
                        gain * 0.8, p, 0.3)
    elif style_ == "stabs":
        for step in (2, 6, 10, 14):
            for t, p in zip(tones, spread):
                mix.add(song.at(bar, step), notes.get(chord_note, "keys", hz(t), song.step * 1.2 / RATE), gain, p,
                        0.3)
    elif style_ == "strum":
        for step, down in ((0, True), (6, False), (10, True), (14, False)):
            order = list(zip(tones, spread)) if down else list(zip(tones, spread))[::-1]
            for i, (t, p) in enumerate(order):
                mix.add(song.at(bar, step) + i * 0.012 * RATE,
                        notes.get(chord_note, "strum", hz(t), song.step * 3 / RATE), gain * 0.9, p, 0.25)
    elif style_ == "brass":
        for step, length in ((0, 3), (7, 2), (10, 4)):
            for t, p in zip(tones, spread):
                mix.add(song.at(bar, step), notes.get(chord_note, "brass", hz(t), song.step * length / RATE),
                        gain * 0.9, p, 0.3)
    else:   # "arp" (keys) or "pluckarp"
        voice = "keys" if style_ == "arp" else "pluck"
        order = sorted(tones) + [sorted(tones)[1] + 12]
        for step in range(16) if style_ == "arp" else range(0, 16, 2):
            t = order[[0, 1, 2, 3, 2, 1][(step if style_ == "arp" else step // 2) % 6] % len(order)]
            p = 0.4 * np.sin(step * np.pi / 8)
            mix.add(song.at(bar, step), notes.get(chord_note, voice, hz(t + 12), song.step * 0.9 / RATE),
                    gain * (0.85 if style_ == "arp" else 1.0), p, 0.35)


def play_bass(mix, notes, song, tune, figure, bar, root, next_root, gain, voice=None):
    for step, length, which in BASS[figure]:
        deg = {"r": root, "o": root + 7, "f": root + 4, "t": root + 2, "s": root + 5, "a": next_root - 1}[which]
        f = hz(song.degree_midi(deg, -2 if song.key >= 48 else -1))
        mix.add(song.at(bar, step), notes.get(bass_note, voice or tune["bassv"], f, length * song.step / RATE * 0.9),
                gain, 0.0)


def play_melody(mix, notes, song, voice, phrase, bar, chords, octave, gain, pan, harmony=0):
    for nb, step, length, deg in fit_to_chords(song, phrase, chords):
        f = hz(song.degree_midi(deg + harmony, octave))
        mix.add(song.at(bar + nb, step), notes.get(lead_note, voice, f, length * song.step / RATE * 0.92), gain, pan,
                0.35)


# Each loop belongs to one of the three locations, in turn, and takes that
# location's colour over its whole mix, so that the loops of one place sound
# of a piece and those of different places apart: the hills' open and airy
# (lighter bass, a bright top), the canyon's warm and dusty (a full low end,
# the middle forward, the top rolled off), the snow peak's cold and glassy
# (thin below, sparkling high up). Applied round the loop, so it stays one.
LOCATION_COLOURS = ("hills", "canyon", "snow")
# The loops' places, mostly in turn (the fourteenth and fifteenth swapped:
# the fifteenth's bell and marimba over a walking bass lose their footing in
# the snow's thin low end).
LOOP_COLOURS = ["hills", "canyon", "snow", "hills", "canyon", "snow", "hills", "canyon", "snow", "hills", "canyon",
                "snow", "hills", "snow", "canyon", "hills", "canyon"]


def _shelf(f, corner, gain_db, low):
    g = 10 ** (gain_db / 20)
    r = (f / corner) ** 2
    return np.sqrt((g * g + r) / (1 + r)) if low else np.sqrt((1 + g * g * r) / (1 + r))


def _bell(f, centre, gain_db, q):
    g = 10 ** (gain_db / 20)
    return 1 + (g - 1) / np.sqrt(1 + (q * (f / centre - centre / np.maximum(f, 1e-3))) ** 2)


def location_colour(name, f):
    """The magnitude response of a location's colour at frequencies f."""
    if name == "hills":
        return _shelf(f, 150, -6, True) * _shelf(f, 3500, 6, False)
    if name == "canyon":
        return _shelf(f, 150, 5, True) * _bell(f, 700, 6, 1.0) / np.sqrt(1 + (f / 4500) ** 4)
    return _bell(f, 7000, 7, 0.8) * _bell(f, 400, -3, 1.0) / np.sqrt(1 + (250 / np.maximum(f, 1e-3)) ** 4)


def colour_loop(x, name):
    """A loop (channels, n) through its location's colour, round the loop."""
    f = np.fft.rfftfreq(x.shape[1], 1 / RATE)
    return np.fft.irfft(np.fft.rfft(x, axis=1) * location_colour(name, f), x.shape[1], axis=1)


LEAD_GAIN = {"whistle": 0.36, "flute": 0.36, "marimba": 0.4, "bell": 0.32, "pluck": 0.34, "organ": 0.28,
             "brass": 0.3, "chip": 0.26, "square": 0.3, "saw": 0.3}


def render_race(tune):
    rng = np.random.default_rng(tune["seed"])
    notes = Notes()
    song = Song(tune["key"], tune["scale"], tune["tempo"], tune["swing"])
    bars = loop_bars(tune["tempo"])
    mix = Mix(bars * song.bar / RATE)
    prog = tune["prog"]
    alt = [prog[2], prog[3], prog[0], prog[1]]          # the B section's turn of the progression
    plan = sections(bars)

    def section_of(bar):
        for name, start, length in plan:
            if start <= bar < start + length:
                return name, bar - start, length
        return plan[-1][0], 0, plan[-1][2]

    def chord_of(bar):
        return (alt if section_of(bar)[0] == "B" else prog)[bar % 4]

    kit = drum_kit(rng, tune["kit"])
    main, variant, breakdown = groove(tune, rng)
    fill_no = int(rng.integers(0, len(FILLS)))
    other_bass = [b for b in BASS if b != tune["bass"]]
    bass_b = other_bass[int(rng.integers(0, len(other_bass)))]
    chords_b = CHORD_ALTERNATIVES[tune["chords"]]
    density = 0.6 if tune["tempo"] > 130 else 1.0
    phrases = {k: make_phrase(rng, song, [prog[i], prog[i + 1]], density) for k, i in (("a", 0), ("b", 2))}
    phrases.update({k: make_phrase(rng, song, [alt[i], alt[i + 1]], 1.4 - density) for k, i in (("c", 0), ("d", 2))})
    lead, counter = tune["lead"], tune["counter"]
    lead_octave = 0 if lead in ("whistle", "flute", "chip") else -1
    counter_octave = 0 if counter in ("whistle", "flute", "chip") else -1

    for bar in range(bars):
        name, pos, length = section_of(bar)
        root, next_root = chord_of(bar), chord_of((bar + 1) % bars)
        last = pos == length - 1
        # drums
        if name == "C":
            steps = breakdown
            if pos >= length - 2:        # the build back: a snare roll
                steps = [sorted(set(s) | ({"S"} if (pos == length - 1 or i % 2 == 0) else set()))
                         for i, s in enumerate(breakdown)]
        elif name == "intro":
            steps = [[h for h in s if h in "Kho"] for s in main] if pos < 2 else main
        else:
            steps = variant if name == "B" else main
            if name == "A2":
                steps = [sorted(set(s) | ({"o"} if i % 4 == 2 else set())) for i, s in enumerate(steps)]
        if last and name != "C":
            steps = steps[:8] + FILLS[(fill_no + bar // 8) % len(FILLS)][8:]
        for i, hits in enumerate(steps):
            for h in hits:
                gain, pan, rev = DRUM_MIX[h]
                accent = 1.0 if i % 4 == 0 else 0.8
                mix.add(song.at(bar, i), kit[h], gain * accent * rng.uniform(0.92, 1.0), pan,
                        rev + KITS[tune["kit"]]["room"] * (h in "Sgctm"))
        # bass
        if name == "C":
            play_bass(mix, notes, song, tune, "dub", bar, root, next_root, 0.34, voice="sub")
        else:
            play_bass(mix, notes, song, tune, bass_b if name == "B" else tune["bass"], bar, root, next_root, 0.34)
        # chords
        tones = [song.degree_midi(d, 0) for d in song.chord(root, 4 if tune["scale"] != "major" else 3)]
        tones = [t - 12 if t > song.key + 16 else t for t in tones]
        style_ = {"intro": "pad", "B": chords_b, "C": "pad"}.get(name, tune["chords"])
        play_chords(mix, notes, song, style_, bar, tones, 0.12 if name != "C" else 0.1)
        # melodies, two bars at a time
        if pos % 2 == 1 or name == "intro":
            continue
        chords = [chord_of(bar), chord_of(bar + 1)]
        k = (pos // 2) % 4
        if name == "A":
            play_melody(mix, notes, song, lead, phrases["aaba"[k]], bar, chords, lead_octave, LEAD_GAIN[lead], -0.15)
        elif name == "B":
            play_melody(mix, notes, song, counter, phrases["cd"[k % 2]], bar, chords, counter_octave,
                        LEAD_GAIN[counter], 0.25)
        elif name == "C":
            if k % 2 == 0:
                play_melody(mix, notes, song, counter, phrases["a"], bar, chords, counter_octave + 1,
                            LEAD_GAIN[counter] * 0.7, 0.3)
        else:   # A2: the tune an octave up, the counter voice a third under it
            phrase = phrases["ab"[k % 2]]
            play_melody(mix, notes, song, lead, phrase, bar, chords, lead_octave + (0 if lead == "bell" else 1),
                        LEAD_GAIN[lead] * 0.9, -0.2)
            play_melody(mix, notes, song, counter, phrase, bar, chords, counter_octave, LEAD_GAIN[counter] * 0.6,
                        0.35, harmony=-2)
    x = colour_loop(finish_loop(mix, rng), LOOP_COLOURS[RACES.index(tune)])
    return Mastering(x, make_mix.MUSIC_FILE_LUFS, make_mix.integrated_loop, loop=True)


def render_menu(rng):
    """A relaxed theme with an ending: four bars of groove, eight of the
    tune (bell, then marimba with a flute a third under it), two of the
    turn, and a last held chord. About half a minute, in mono: the decoded
    tune stays loaded while a race plays, so its size is memory."""
    song = Song(53, "major", 104, swing=0.18)
    notes = Notes()
    prog = [0, 5, 3, 4]
    bars = 14
    mix = Mix(bars * song.bar / RATE + 2.2, tail=0.5)
    kit = drum_kit(rng, "jazz")
    for bar in range(bars):
        for i, hits in enumerate(DRUMS["shuffle"]):
            for h in hits:
                if h == "S":
                    h = "r"
                gain, pan, rev = DRUM_MIX[h]
                mix.add(song.at(bar, i), kit[h], gain * (0.85 if h == "K" else 1.0), pan, rev)
        if bar >= 4 and bar % 2 == 0:
            mix.add(song.at(bar, 14), kit["k"], 0.14, -0.4)
        root = prog[bar % 4]
        play_bass(mix, notes, song, dict(bassv="upright"), "walk", bar, root, prog[(bar + 1) % 4], 0.42)
        tones = [song.degree_midi(d) for d in song.chord(root, 4)]
        for t, p in zip(tones, np.linspace(-0.45, 0.45, 4)):
            for step in (0, 6, 10):
                mix.add(song.at(bar, step), notes.get(chord_note, "keys", hz(t), song.step * 2 / RATE), 0.09, p, 0.4)
        if bar >= 8:
            for t, p in zip(tones, np.linspace(-0.6, 0.6, 4)):
                mix.add(song.at(bar, 0), notes.get(chord_note, "pad", hz(t), song.bar / RATE), 0.06, p, 0.5)
    a = make_phrase(rng, song, [prog[0], prog[1]], 0.8)
    b = make_phrase(rng, song, [prog[2], prog[3]], 0.8)
    for n, bar in enumerate(range(4, 12, 2)):
        phrase = [a, b, b, a][n]
        voice = "bell" if n < 2 else "marimba"
        play_melody(mix, notes, song, voice, phrase, bar, [prog[bar % 4], prog[(bar + 1) % 4]], -1, 0.28, -0.15)
        if n >= 2:
            play_melody(mix, notes, song, "flute", phrase, bar, [prog[bar % 4], prog[(bar + 1) % 4]], 0, 0.18, 0.3,
                        harmony=-2)
    # the ending: the tonic chord, held and ringing out
    end = song.at(bars, 0)
    mix.add(end, kit["K"], 0.7)
    for t, p in zip([song.degree_midi(d) for d in (0, 2, 4, 7)], (-0.4, -0.1, 0.1, 0.4)):
        mix.add(end, chord_note("pad", hz(t), 1.6), 0.14, p, 0.5)
        mix.add(end, chord_note("keys", hz(t), 1.0), 0.1, p, 0.5)
    mix.add(end, bass_note("upright", hz(song.degree_midi(0, -2)), 1.2), 0.45)
    out = finish_once(mix, rng)
    # end where the ring-out has died away (-60 dB), then fade the last second
    loud = np.nonzero(np.max(np.abs(out), axis=0) > 0.001 * np.max(np.abs(out)))[0]
    out = out[:, :loud[-1] + int(0.05 * RATE)]
    fade = int(1.0 * RATE)
    out[:, -fade:] *= np.linspace(1, 0, fade) ** 2
    # mono: the decoded tune stays loaded through the race that follows,
    # and a race may grow by no more than 20 MB (the race loop, decoded
    # and handed to the sound library, takes most of that)
    return Mastering(out.mean(axis=0, keepdims=True), make_mix.MENU_FILE_LUFS, make_mix.integrated_once)


# The hand-drum grooves play one after another on a fixed timer: each lasts
# exactly that long, at one tempo for all (two bars of 4/4 at 96), so the
# beat runs on from one into the next.
GROOVE_SECONDS = 5.0
GROOVE_TEMPO = 96


def render_bongos(number, rng):
    """Two bars of hand drums with a shaker, exactly GROOVE_SECONDS long; each
    groove its own figure, swing and drums. The last two steps rest, so every
    hit has died away before the end, and the room's tail fades to silence
    over the last of them: the groove ends where it ends, and the next one
    (or nothing) follows without a cut."""
    song = Song(60, "major", GROOVE_TEMPO, swing=[0.0, 0.2, 0.1, 0.25][number])
    figures = [
        "H.L.HHL.H.L.HHLL",
        "HL.LH.L.HL.LHHL.",
        "H..LH.LLH..LHLHL",
        "L.HHL.H.LHH.L.HS",
    ]
    n = int(round(GROOVE_SECONDS * RATE))
    mix = Mix(GROOVE_SECONDS, tail=1.0)
    high, low = 320 + number * 15, 210 + number * 10
    for bar in range(2):
        for i, ch in enumerate(figures[number]):
            if ch == "." or (bar == 1 and i >= 14):
                continue
            accent = 1.0 if i % 4 == 0 else 0.75
            if ch == "H":
                mix.add(song.at(bar, i), bongo(high, rng), 0.5 * accent, 0.3, 0.2)
            elif ch == "L":
                mix.add(song.at(bar, i), bongo(low, rng), 0.55 * accent, -0.3, 0.2)
            else:
                mix.add(song.at(bar, i), bongo(high * 1.1, rng, slap=True), 0.5, 0.3, 0.2)
        for i in range(16 if bar == 0 else 14):
            mix.add(song.at(bar, i), shaker(rng), 0.12 if i % 2 else 0.18, -0.5)
    x = finish_once(mix, rng)[:, :n]
    fade = int(round(2 * song.step))
    x[:, n - fade:] *= (0.5 + 0.5 * np.cos(np.linspace(0, np.pi, fade))) ** 2
    # and it starts from silence: the first hit swells in over 1.5 ms
    rise = int(0.0015 * RATE)
    x[:, :rise] *= np.linspace(0, 1, rise)
    # levelled as the tutorial plays them, at gain 1
    target = make_mix.race_reference() + make_mix.GROOVE_LEVEL
    return master(x, target, make_mix.momentary_max)


# ---------------------------------------------------------------- output

def write_wav16(path, x):
    x = np.atleast_2d(x)
    pcm = np.clip(np.round(x.T * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(x.shape[0])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


# The highest peak a decoded piece may reach: the codec's overshoot stays
# clear of full scale, where the game's 16-bit decoding would clip.
DECODED_PEAK = 0.96


# The loop seam's step and bend may stand this far over the largest of the
# loop's own hits (seam) once decoded.
SEAM_LIMIT = 1.5


def encode(x, out_path, keep_wav=False, remaster=None, seam_of=None):
    """Encodes x. Vorbis overshoots sharp attacks (hand drums most, and a
    bright colour's hats): when the decoded piece peaks above DECODED_PEAK,
    it is encoded again a little quieter, or, where remaster(ceiling) is
    given (the race loops, whose loudness is the mix's reference, and the
    menu tune), mastered again under a ceiling lower by the overshoot, at
    the same loudness. The decoder clips at full scale: an overshoot that
    reaches it is measured on the piece encoded a little quieter.
    And the codec's first block, which starts from silence, may bend a
    loop's join where the loop starts on a low swing; where seam_of(decoded)
    gives the join's figures (a race loop) and one stands over SEAM_LIMIT,
    the loop is encoded again at the next quality up."""
    ceiling = CEILING
    quality = int(QUALITY)
    raised, below = False, CEILING
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "music.wav")

        def encoded(y, path):
            write_wav16(wav, y)
            subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", str(SERIAL), "--discard-comments", "-o",
                            path, wav], check=True)
            return decode(path)

        for _ in range(8):
            decoded = encoded(x, out_path)
            peak = float(np.max(np.abs(decoded)))
            if remaster and not raised and ceiling < CEILING and peak < 0.98 * 0.98 * DECODED_PEAK:
                # the overshoot, measured a little under full scale, was
                # taken for more than it is here: the headroom left is
                # given back once (a ceiling raised lessens the limiting,
                # and the codec's overshoot with it)
                raised, below = True, ceiling
                ceiling = min(CEILING, ceiling * 0.98 * DECODED_PEAK / peak)
                x = remaster(ceiling)
                continue
            if peak <= DECODED_PEAK:
                if seam_of is None or max(seam_of(decoded)) <= SEAM_LIMIT or quality >= 6:
                    break
                quality += 1
                continue
            # clipped: the overshoot as it stands a little under full scale
            # (a quieter piece overshoots by more, the codec's noise floor
            # standing higher against it)
            clipped = peak >= 0.999
            for under in (0.8, 0.5):
                if not clipped:
                    break
                heard = float(np.max(np.abs(encoded(under * x, os.path.join(tmp, "under.ogg")))))
                peak, clipped = heard / under, heard >= 0.999
            if remaster:
                # back under the ceiling the raise started from, where the
                # overshoot was under DECODED_PEAK
                ceiling = below if raised and below < ceiling else ceiling * 0.98 * DECODED_PEAK / peak
                x = remaster(ceiling)
            else:
                x = x * (0.98 * DECODED_PEAK / peak)
        if keep_wav:
            write_wav16(wav, x)
            os.replace(wav, out_path + ".wav")


def pieces():
    names = ["race%d.m4v" % (i + 1) for i in range(len(RACES))] + ["menuAudio.m4v"] + \
        ["Bongo Groove %02d.caf" % n for n in (2, 3, 4, 5)]
    return names


def render(name):
    seed = sum(ord(c) for c in name) * 7919
    rng = np.random.default_rng(seed)
    if name.startswith("race"):
        return render_race(RACES[int(name[4:-4]) - 1])
    if name == "menuAudio.m4v":
        return render_menu(rng)
    return render_bongos(int(name[13:15]) - 2, rng)


# ---------------------------------------------------------------- measuring

def decode(path):
    """The piece as the game hears it: sox decodes the Ogg stream (the name's
    extension says nothing about the content) to stereo floats (2, n)."""
    raw = subprocess.run(["sox", "-t", "ogg", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2",
                          "-r", str(RATE), "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(float).reshape(-1, 2).T


def db(v):
    return 20 * np.log10(max(v, 1e-12))


def tuning_and_key(x, tonic, scale):
    """How far the strongest spectral lines sit from the equal-tempered grid
    (cents, weighted by strength), and the share of tonal energy that falls
    on the piece's own scale."""
    n = 1 << 21
    x = x[:n]
    magnitude = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    freqs = np.arange(len(magnitude)) * RATE / n
    band = (freqs > 90) & (freqs < 1800)
    idx = np.nonzero(band)[0]
    s = magnitude[idx]
    peaks = idx[1:-1][(s[1:-1] > s[:-2]) & (s[1:-1] >= s[2:])]
    peaks = peaks[np.argsort(magnitude[peaks])[-60:]]
    midi = 69 + 12 * np.log2(freqs[peaks] / 440.0)
    cents = (midi - np.round(midi)) * 100
    w = magnitude[peaks]
    offset = float(np.sum(cents * w) / np.sum(w))
    classes = np.round(midi).astype(int) % 12
    in_scale = {(tonic + d) % 12 for d in scale}
    share = float(np.sum(w[[c in in_scale for c in classes]]) / np.sum(w))
    return offset, share


def seam(x, song, bars):
    """The loop's join against the loop's own eighth-note lines, where its
    hits start: the step from the last sample to the first and the bend
    there (second difference), each over the largest at any eighth line
    inside the loop, on the worse channel. Up to about 1 the join sounds
    like any other hit; a click stands far above."""
    lines = [int(round(k * 2 * song.step)) for k in range(1, bars * 8)]
    worst = (0.0, 0.0)
    for c in x:
        steps = max(abs(c[p] - c[p - 1]) for p in lines)
        bends = max(abs(c[p + 1] - 2 * c[p] + c[p - 1]) for p in lines)
        worst = (max(worst[0], abs(c[0] - c[-1]) / max(steps, 1e-9)),
                 max(worst[1], abs(c[1] - 2 * c[0] + c[-1]) / max(bends, 1e-9)))
    return worst


def measure(folder):
    failures = 0
    levels = {}
    total = 0
    for name in pieces():
        path = os.path.join(folder, name)
        total += os.path.getsize(path)
        x = decode(path)
        mono = x.mean(axis=0)
        peak = float(np.max(np.abs(x)))
        seconds = x.shape[1] / RATE
        line = "%-22s %5.1f s  %4.0f kB  peak %5.1f dBFS" % (name, seconds, os.path.getsize(path) / 1024, db(peak))
        ok = peak <= DECODED_PEAK
        if name.startswith("race") or name.startswith("Bongo"):
            if name.startswith("race"):
                tune = RACES[int(name[4:-4]) - 1]
                song = Song(tune["key"], tune["scale"], tune["tempo"])
                bars = loop_bars(tune["tempo"])
                want = int(round(bars * song.bar))
                offset, share = tuning_and_key(mono, tune["key"], song.scale)
                level = make_mix.integrated_loop(x)
                width = float(np.std(x[0] - x[1]) / np.std(x[0] + x[1]))
                line += "  %.1f LUFS  %d bars  tuning %+.0f c  in key %.0f%%  side/mid %.2f" % (
                    level, bars, offset, 100 * share, width)
                ok = ok and len(mono) == want and seconds >= MIN_LOOP_SECONDS and abs(offset) < 15 and \
                    share > 0.7 and abs(level - make_mix.MUSIC_FILE_LUFS) < 0.5 and width > 0.1
                levels[name] = level
            else:
                song = Song(60, "major", GROOVE_TEMPO)
                bars = 2
                want = int(round(GROOVE_SECONDS * RATE))
                level = make_mix.momentary_max(x) - make_mix.race_reference()
                # it ends on silence: the last 10 ms 40 dB under its peak
                end = float(np.max(np.abs(x[:, -int(0.01 * RATE):])))
                line += "  %+.1f dB over the race music at gain 1  ends %.0f dB under its peak" % (
                    level, db(peak) - db(end))
                ok = ok and len(mono) == want and abs(level - make_mix.GROOVE_LEVEL) < 0.5 and \
                    db(peak) - db(end) >= 40
            if name.startswith("race"):
                step, bend = seam(x, song, bars)
                line += "  seam step %.2f bend %.2f of a hit's" % (step, bend)
                # one join among hundreds of hits: it may be the largest of
                # them, but a click stands well above them all
                ok = ok and step <= SEAM_LIMIT and bend <= SEAM_LIMIT
            else:
                # a groove starts from silence as it ends in it: whatever
                # follows it, or nothing, joins without a click
                start = float(np.max(np.abs(x[:, 0])))
                line += "  starts %.0f dB under its peak" % (db(peak) - db(start))
                ok = ok and db(peak) - db(start) >= 30
        else:
            # the menu tune ends: its last half second has died away
            tail = float(np.sqrt(np.mean(mono[-RATE // 2:] ** 2)))
            rms = float(np.sqrt(np.mean(mono ** 2)))
            level = make_mix.integrated_once(make_mix.decode(path))
            offset, share = tuning_and_key(mono, 53, SCALES["major"])
            line += "  %.1f LUFS  tuning %+.0f c  in key %.0f%%  ending %.0f dB under the level" % (
                level, offset, 100 * share, db(rms) - db(tail))
            ok = ok and 30 <= seconds <= 40 and abs(offset) < 15 and share > 0.7 and db(rms) - db(tail) > 30 and \
                abs(level - make_mix.MENU_FILE_LUFS) < 0.5
        print(("ok    " if ok else "FAIL  ") + line)
        failures += not ok
    mb = total / 1e6
    print(("ok    " if mb < 40 else "FAIL  ") + "all music %.1f MB (at most 40)" % mb)
    failures += mb >= 40
    return failures


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--measure":
        sys.exit(1 if measure(args[1]) else 0)
    if not args:
        raise SystemExit(__doc__)
    out = args[0]
    only = None
    keep = "--wav" in args
    if "--only" in args:
        only = args[args.index("--only") + 1]
    part, parts = 0, 1
    if "--part" in args:
        part, parts = (int(v) for v in args[args.index("--part") + 1].split("/"))
    os.makedirs(out, exist_ok=True)
    for index, name in enumerate(pieces()):
        if only and name != only:
            continue
        if index % parts != part:
            continue
        piece, remaster, seam_of = render(name), None, None
        if isinstance(piece, Mastering):
            remaster, piece = piece, piece()
        if name.startswith("race"):
            tune = RACES[int(name[4:-4]) - 1]

            def seam_of(decoded, tune=tune):
                return seam(decoded, Song(tune["key"], tune["scale"], tune["tempo"]), loop_bars(tune["tempo"]))
        encode(piece, os.path.join(out, name), keep, remaster, seam_of)


if __name__ == "__main__":
    main()
