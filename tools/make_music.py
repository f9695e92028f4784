#!/usr/bin/env python3
"""The game's music, made by a small pattern sequencer: drums, bass, chords
and a lead whose melody comes from a seeded generator, rendered to Ogg
Vorbis (mono, 22050 Hz; oggenc with a fixed stream serial, so a second run
gives the same bytes).

    make_music.py OUT_DIR [--only NAME] [--part K/N] [--wav]

Writes "race1.m4v" ... "race17.m4v" (seamless loops of whole bars: every
tail that rings past the loop's end, the reverb's included, is folded back
onto its start, so the last sample leads into the first), "menuAudio.m4v"
(a tune with an ending, played once) and "Bongo Groove 02.caf" ... "05.caf"
(short hand-drum grooves). --wav keeps the 16-bit WAV beside each file for
listening. --part K/N makes every N-th piece from the K-th (0-based), so
N processes can share the work.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

RATE = 22050
SERIAL = 20120501   # the Ogg stream serial of every file (oggenc -s)
QUALITY = "2"       # oggenc quality: about 48 kbit/s for mono at 22050 Hz

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}

# Drum patterns, one bar of 16 steps: K kick, S snare, h closed hat, o open
# hat, c clap, r rim. Several letters may share a step.
DRUMS = {
    "rock":     ["Kh", "h", "h", "h", "Sh", "h", "Kh", "h", "Kh", "h", "Kh", "h", "Sh", "h", "h", "o"],
    "four":     ["K", "h", "o", "h", "KS", "h", "o", "h", "K", "h", "o", "h", "KS", "h", "o", "h"],
    "break":    ["Kh", "", "h", "K", "Sh", "", "hK", "", "h", "K", "Kh", "", "Sh", "", "h", "r"],
    "halftime": ["Kh", "h", "h", "h", "h", "h", "Kh", "h", "Sh", "h", "h", "h", "h", "K", "h", "h"],
    "shuffle":  ["Kh", "", "h", "", "Sh", "", "h", "K", "Kh", "", "h", "", "Sh", "", "h", "h"],
    "gallop":   ["Kh", "h", "K", "h", "Sh", "h", "K", "h", "Kh", "h", "K", "h", "Sh", "h", "Kc", "h"],
}
# A fill for the last half bar of a phrase (steps 8 to 15).
FILL = ["", "", "", "", "", "", "", "", "KS", "", "S", "S", "S", "", "S", "S"]

# Bass rhythms over one bar of 16 steps: (step, length in steps, which note:
# "r" root, "o" octave, "f" fifth, "t" third).
BASS = {
    "eighths": [(i * 2, 2, "r") for i in range(8)],
    "octaves": [(i * 2, 2, "r" if i % 2 == 0 else "o") for i in range(8)],
    "pump": [(0, 3, "r"), (3, 1, "r"), (6, 2, "f"), (8, 3, "r"), (11, 1, "o"), (14, 2, "f")],
    "walk": [(0, 4, "r"), (4, 4, "t"), (8, 4, "f"), (12, 4, "o")],
    "sync": [(0, 3, "r"), (3, 3, "r"), (6, 2, "o"), (10, 2, "f"), (12, 2, "r"), (14, 2, "t")],
}

# The seventeen race loops: key (MIDI note of the tonic), scale, tempo,
# drums, bass, chord style, lead voice, progression (scale degrees, one per
# bar, four bars) and the melody's seed. Each has its own key, tempo and feel.
RACES = [
    dict(key=50, scale="mixolydian", tempo=132, drums="rock", bass="eighths", chords="stabs", lead="square",
         prog=[0, 6, 3, 0], swing=0.0, seed=101),
    dict(key=45, scale="minor", tempo=140, drums="four", bass="octaves", chords="arp", lead="saw",
         prog=[0, 5, 6, 4], swing=0.0, seed=102),
    dict(key=52, scale="major", tempo=118, drums="shuffle", bass="walk", chords="stabs", lead="bell",
         prog=[0, 3, 4, 3], swing=0.33, seed=103),
    dict(key=47, scale="dorian", tempo=124, drums="break", bass="sync", chords="pad", lead="square",
         prog=[0, 3, 0, 4], swing=0.12, seed=104),
    dict(key=55, scale="major", tempo=146, drums="gallop", bass="pump", chords="arp", lead="square",
         prog=[0, 4, 5, 3], swing=0.0, seed=105),
    dict(key=41, scale="minor", tempo=100, drums="halftime", bass="sync", chords="pad", lead="saw",
         prog=[0, 6, 5, 6], swing=0.08, seed=106),
    dict(key=53, scale="mixolydian", tempo=136, drums="four", bass="pump", chords="stabs", lead="bell",
         prog=[0, 6, 0, 3], swing=0.0, seed=107),
    dict(key=48, scale="major", tempo=128, drums="rock", bass="octaves", chords="arp", lead="whistle",
         prog=[0, 5, 3, 4], swing=0.0, seed=108),
    dict(key=46, scale="dorian", tempo=112, drums="shuffle", bass="walk", chords="stabs", lead="square",
         prog=[0, 0, 3, 3], swing=0.3, seed=109),
    dict(key=51, scale="minor", tempo=150, drums="gallop", bass="eighths", chords="pad", lead="saw",
         prog=[0, 5, 2, 6], swing=0.0, seed=110),
    dict(key=56, scale="major", tempo=122, drums="break", bass="sync", chords="arp", lead="bell",
         prog=[3, 4, 0, 5], swing=0.1, seed=111),
    dict(key=43, scale="mixolydian", tempo=116, drums="halftime", bass="pump", chords="stabs", lead="whistle",
         prog=[0, 6, 3, 4], swing=0.05, seed=112),
    dict(key=49, scale="minor", tempo=134, drums="rock", bass="octaves", chords="pad", lead="square",
         prog=[0, 3, 6, 4], swing=0.0, seed=113),
    dict(key=54, scale="dorian", tempo=126, drums="four", bass="sync", chords="arp", lead="saw",
         prog=[0, 3, 1, 4], swing=0.0, seed=114),
    dict(key=44, scale="major", tempo=108, drums="shuffle", bass="walk", chords="pad", lead="bell",
         prog=[0, 4, 3, 4], swing=0.28, seed=115),
    dict(key=57, scale="minor", tempo=144, drums="break", bass="eighths", chords="stabs", lead="whistle",
         prog=[0, 6, 5, 4], swing=0.0, seed=116),
    dict(key=42, scale="mixolydian", tempo=138, drums="gallop", bass="pump", chords="arp", lead="square",
         prog=[0, 3, 6, 0], swing=0.0, seed=117),
]


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def env_adsr(n, a, d, s, r, hold):
    """Attack, decay to sustain level s, hold until `hold` samples, release."""
    e = np.zeros(n)
    a, d, r = max(1, int(a * RATE)), max(1, int(d * RATE)), max(1, int(r * RATE))
    hold = max(1, min(hold, n))
    i = np.arange(n)
    e = np.where(i < a, i / a, s + (1 - s) * np.exp(-(i - a) / d))
    last = e[hold - 1]
    rel = np.arange(n - hold)
    e[hold:] = last * np.exp(-rel / (r / 4.0))
    return e


def additive(freq, n, harmonics, tilt, bright_decay=0.0, odd_only=False, detune=0.0, phase0=0.0):
    """A band-limited harmonic tone; upper harmonics fade with time when
    bright_decay > 0, as a closing filter would."""
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for k in range(1, harmonics + 1):
        if odd_only and k % 2 == 0:
            continue
        if freq * k >= RATE / 2 - 500:
            break
        amp = 1.0 / k ** tilt
        if bright_decay:
            amp = amp * np.exp(-t * bright_decay * (k - 1))
        out += amp * np.sin(2 * np.pi * freq * k * t * (1 + detune) + phase0 * k)
    return out


class Mix:
    """A mono buffer of a loop's length plus room for tails."""

    def __init__(self, seconds, tail=3.0):
        self.length = int(round(seconds * RATE))
        self.dry = np.zeros(self.length + int(tail * RATE))
        self.send = np.zeros_like(self.dry)

    def add(self, start, x, gain=1.0, reverb=0.0):
        s = int(round(start))
        if s < 0:
            x = x[-s:]
            s = 0
        e = min(len(self.dry), s + len(x))
        self.dry[s:e] += gain * x[:e - s]
        if reverb:
            self.send[s:e] += gain * reverb * x[:e - s]


def reverb_ir(seconds, rng):
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    ir = rng.standard_normal(n) * np.exp(-t / (seconds / 5.0))
    # darker tail: smooth the noise a little
    ir = np.convolve(ir, np.ones(6) / 6, mode="same")
    ir[:int(0.012 * RATE)] = 0   # pre-delay
    return ir / np.sqrt(np.sum(ir ** 2)) * 0.6


def finish_loop(mix, rng):
    """Folds everything past the loop's end back onto its start and adds the
    reverb circularly, so the loop repeats without a seam."""
    n = mix.length
    dry = mix.dry[:n].copy()
    send = mix.send[:n].copy()
    tail, tail_send = mix.dry[n:], mix.send[n:]
    for k in range(0, len(tail), n):
        dry[:len(tail[k:k + n])] += tail[k:k + n]
        send[:len(tail_send[k:k + n])] += tail_send[k:k + n]
    ir = reverb_ir(1.4, rng)
    wet = np.fft.irfft(np.fft.rfft(send) * np.fft.rfft(ir, n), n)
    return dry + wet


def finish_once(mix, rng):
    """A piece with an ending: tails kept, reverb appended."""
    ir = reverb_ir(1.4, rng)
    n = len(mix.dry) + len(ir)
    wet = np.fft.irfft(np.fft.rfft(mix.send, n) * np.fft.rfft(ir, n), n)
    out = np.zeros(n)
    out[:len(mix.dry)] += mix.dry
    return out + wet


def master(x):
    """Gentle bus saturation, then a fixed peak."""
    x = x / (np.max(np.abs(x)) or 1.0)
    x = np.tanh(1.6 * x) / np.tanh(1.6)
    return x * 0.79   # Vorbis overshoots the source peak a little


# ---------------------------------------------------------------- voices

def kick(rng):
    n = int(0.32 * RATE)
    t = np.arange(n) / RATE
    f = 48 + 110 * np.exp(-t / 0.035)
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.12)
    x[:60] += rng.standard_normal(60) * np.linspace(0.5, 0, 60)
    return x


def snare(rng):
    n = int(0.22 * RATE)
    t = np.arange(n) / RATE
    noise = rng.standard_normal(n)
    noise = noise - np.convolve(noise, np.ones(4) / 4, mode="same")  # brighter
    return 0.7 * noise * np.exp(-t / 0.06) + 0.6 * np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.04)


def hat(rng, open_):
    n = int((0.18 if open_ else 0.05) * RATE)
    t = np.arange(n) / RATE
    noise = rng.standard_normal(n)
    noise = noise - np.convolve(noise, np.ones(3) / 3, mode="same")
    return noise * np.exp(-t / (0.06 if open_ else 0.012))


def clap(rng):
    n = int(0.2 * RATE)
    t = np.arange(n) / RATE
    noise = rng.standard_normal(n)
    e = np.exp(-t / 0.05)
    for d in (0.0, 0.01, 0.02):
        e += np.where(t >= d, np.exp(-(t - d) / 0.004), 0) * 0.8
    return noise * e * 0.5


def rim(rng):
    n = int(0.06 * RATE)
    t = np.arange(n) / RATE
    return np.sin(2 * np.pi * 1700 * t) * np.exp(-t / 0.01) + 0.3 * rng.standard_normal(n) * np.exp(-t / 0.004)


def bongo(freq, rng, length=0.2, slap=False):
    n = int(length * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.35 * np.exp(-t / 0.015))
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / (0.05 if slap else 0.09))
    x += 0.5 * np.sin(2 * np.pi * np.cumsum(f * 1.59) / RATE) * np.exp(-t / 0.03)
    x[:40] += rng.standard_normal(40) * np.linspace(0.6 if slap else 0.25, 0, 40)
    return x


def shaker(rng):
    n = int(0.07 * RATE)
    t = np.arange(n) / RATE
    noise = rng.standard_normal(n)
    noise = noise - np.convolve(noise, np.ones(3) / 3, mode="same")
    return noise * np.sin(np.pi * t / t[-1]) ** 2


def bass_note(freq, length):
    n = int(length * RATE)
    x = additive(freq, n + int(0.05 * RATE), 14, 1.0, bright_decay=9.0)
    x += 0.6 * np.sin(2 * np.pi * freq * np.arange(len(x)) / RATE)
    return x * env_adsr(len(x), 0.004, 0.15, 0.7, 0.04, n)


def keys_note(freq, length, style_):
    n = int(length * RATE)
    if style_ == "pad":
        tail = int(0.4 * RATE)
        x = (additive(freq, n + tail, 10, 1.3, detune=0.003) + additive(freq, n + tail, 10, 1.3, detune=-0.003,
                                                                         phase0=1.0))
        return 0.5 * x * env_adsr(n + tail, 0.12, 0.6, 0.8, 0.35, n)
    # electric-piano-like: sine with a decaying second-harmonic bark
    tail = int(0.25 * RATE)
    t = np.arange(n + tail) / RATE
    x = np.sin(2 * np.pi * freq * t + 1.2 * np.exp(-t / 0.15) * np.sin(2 * np.pi * freq * 2 * t))
    return x * env_adsr(n + tail, 0.003, 0.35, 0.45, 0.15, n)


def lead_note(freq, length, voice):
    n = int(length * RATE)
    tail = int(0.12 * RATE)
    t = np.arange(n + tail) / RATE
    vib = 1 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.15) / 0.2, 0, 1)
    phase = np.cumsum(freq * vib) / RATE
    if voice == "bell":
        x = np.sin(2 * np.pi * phase + 2.0 * np.exp(-t / 0.3) * np.sin(2 * np.pi * phase * 3.5))
        return x * env_adsr(n + tail, 0.002, 0.5, 0.35, 0.1, n)
    if voice == "whistle":
        x = np.sin(2 * np.pi * phase) + 0.1 * np.sin(4 * np.pi * phase)
        return x * env_adsr(n + tail, 0.02, 0.3, 0.85, 0.08, n)
    out = np.zeros(n + tail)
    odd = voice == "square"
    for k in range(1, 16):
        if odd and k % 2 == 0:
            continue
        if freq * k > RATE / 2 - 800:
            break
        out += np.sin(2 * np.pi * k * phase) / k ** (1.0 if odd else 1.15)
    return 0.7 * out * env_adsr(n + tail, 0.006, 0.25, 0.7, 0.07, n)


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


def render_race(tune, rng):
    song = Song(tune["key"], tune["scale"], tune["tempo"], tune["swing"])
    bars = 16 if tune["tempo"] < 126 else 24
    mix = Mix(bars * song.bar / RATE)
    prog = tune["prog"]
    alt = [prog[2], prog[3], prog[0], prog[1]]          # the B section's turn of the progression

    def chord_of(bar):
        section = (bar // 8) % 3 if bars == 24 else (bar // 8) % 2
        p = alt if section == 1 else prog
        return p[bar % 4]

    drums = {"K": kick(rng), "S": snare(rng), "h": hat(rng, False), "o": hat(rng, True), "c": clap(rng),
             "r": rim(rng)}
    gains = {"K": 0.75, "S": 0.5, "h": 0.16, "o": 0.14, "c": 0.4, "r": 0.3}
    pattern = DRUMS[tune["drums"]]
    for bar in range(bars):
        steps = pattern
        if bar % 8 == 7:
            steps = pattern[:8] + FILL[8:]
        for i, hits in enumerate(steps):
            for h in hits:
                accent = 1.0 if i % 4 == 0 else 0.8
                mix.add(song.at(bar, i), drums[h], gains[h] * accent * rng.uniform(0.92, 1.0),
                        reverb=0.15 if h in "Sc" else 0.0)
    # bass
    for bar in range(bars):
        root = chord_of(bar)
        for step, length, which in BASS[tune["bass"]]:
            deg = {"r": root, "o": root + 7, "f": root + 4, "t": root + 2}[which]
            f = hz(song.degree_midi(deg, -2 if song.key >= 48 else -1))
            mix.add(song.at(bar, step), bass_note(f, length * song.step / RATE * 0.9), 0.34)
    # chords
    for bar in range(bars):
        tones = [song.degree_midi(d, 0) for d in song.chord(chord_of(bar), 4 if tune["scale"] != "major" else 3)]
        tones = [t - 12 if t > song.key + 16 else t for t in tones]
        if tune["chords"] == "pad":
            for t in tones:
                mix.add(song.at(bar, 0), keys_note(hz(t), song.bar / RATE, "pad"), 0.13, reverb=0.5)
        elif tune["chords"] == "stabs":
            for step in (2, 6, 10, 14):
                for t in tones:
                    mix.add(song.at(bar, step), keys_note(hz(t), song.step * 1.2 / RATE, "keys"), 0.12, reverb=0.3)
        else:
            order = sorted(tones) + [sorted(tones)[1] + 12]
            for step in range(16):
                t = order[[0, 1, 2, 3, 2, 1][step % 6] % len(order)]
                mix.add(song.at(bar, step), keys_note(hz(t + 12), song.step * 0.9 / RATE, "keys"), 0.1, reverb=0.35)
    # lead: intro bars rest, then A A' B A'' phrases of two bars each
    density = 0.6 if tune["tempo"] > 130 else 1.0
    first = 4
    chords_a = [chord_of(first), chord_of(first + 1)]
    a = make_phrase(rng, song, chords_a, density)
    b = make_phrase(rng, song, [chord_of(first + 4), chord_of(first + 5)], density)
    plan = ["A", "A", "B", "A"]
    lead_bars = range(first, bars - (4 if bars == 24 else 0), 2)
    for n, bar in enumerate(lead_bars):
        kind = plan[n % 4]
        phrase = a if kind == "A" else b
        chords = [chord_of(bar), chord_of(bar + 1)]
        notes = fit_to_chords(song, phrase, chords)
        if n % 4 == 1:   # A': the answer ends a step lower
            notes = notes[:-1] + [(notes[-1][0], notes[-1][1], notes[-1][2],
                                   min([t + 7 * o for t in song.chord(chords[1]) for o in (0, 1, 2)],
                                       key=lambda c: abs(c - (notes[-1][3] - 2))))]
        octave = 0 if (n // 4) % 2 == 0 or tune["lead"] == "bell" else 1
        for nb, step, length, deg in notes:
            f = hz(song.degree_midi(deg, octave - 1 if tune["lead"] != "whistle" else octave))
            mix.add(song.at(bar + nb, step), lead_note(f, length * song.step / RATE * 0.92, tune["lead"]),
                    0.32 if tune["lead"] != "whistle" else 0.36, reverb=0.35)
    return master(finish_loop(mix, rng))


def render_menu(rng):
    """A relaxed theme with an ending: eight bars of groove, eight of the
    tune, four of the turn, and a last held chord."""
    song = Song(53, "major", 104, swing=0.18)
    prog = [0, 5, 3, 4]
    bars = 20
    mix = Mix(bars * song.bar / RATE + 2.2, tail=0.5)
    drums = {"K": kick(rng), "S": snare(rng), "h": hat(rng, False), "r": rim(rng)}
    for bar in range(bars):
        for i, hits in enumerate(DRUMS["shuffle"]):
            for h in hits:
                if h == "S":
                    h = "r"
                mix.add(song.at(bar, i), drums.get(h, drums["h"]), {"K": 0.7, "r": 0.35, "h": 0.12}.get(h, 0.1))
        root = prog[bar % 4]
        for step, length, which in BASS["walk"]:
            deg = {"r": root, "o": root + 7, "f": root + 4, "t": root + 2}[which]
            mix.add(song.at(bar, step), bass_note(hz(song.degree_midi(deg, -2)), length * song.step / RATE * 0.9),
                    0.4)
        for t in [song.degree_midi(d) for d in song.chord(root, 4)]:
            for step in (0, 6, 10):
                mix.add(song.at(bar, step), keys_note(hz(t), song.step * 2 / RATE, "keys"), 0.09, reverb=0.4)
    a = make_phrase(rng, song, [prog[0], prog[1]], 0.8)
    b = make_phrase(rng, song, [prog[2], prog[3]], 0.8)
    for n, bar in enumerate(range(4, 20, 2)):
        phrase = [a, b, a, b, b, a, a, b][n]
        for nb, step, length, deg in fit_to_chords(song, phrase, [prog[bar % 4], prog[(bar + 1) % 4]]):
            mix.add(song.at(bar + nb, step), lead_note(hz(song.degree_midi(deg, -1)), length * song.step / RATE,
                                                       "bell"), 0.28, reverb=0.4)
    # the ending: the tonic chord, held and ringing out
    end = song.at(bars, 0)
    mix.add(end, kick(rng), 0.7)
    for t in [song.degree_midi(d) for d in (0, 2, 4, 7)]:
        mix.add(end, keys_note(hz(t), 1.6, "pad"), 0.14, reverb=0.5)
        mix.add(end, keys_note(hz(t), 1.0, "keys"), 0.1, reverb=0.5)
    mix.add(end, bass_note(hz(song.degree_midi(0, -2)), 1.2), 0.45)
    out = finish_once(mix, rng)
    # end where the ring-out has died away (-60 dB), then fade the last second
    loud = np.nonzero(np.abs(out) > 0.001 * np.max(np.abs(out)))[0]
    out = out[:loud[-1] + int(0.05 * RATE)]
    fade = int(1.0 * RATE)
    out[-fade:] *= np.linspace(1, 0, fade) ** 2
    return master(out)


def render_bongos(number, rng):
    """Two bars of hand drums (about 5 s) with a shaker; each groove its own
    tempo and figure."""
    tempo = [96, 104, 92, 100][number]
    song = Song(60, "major", tempo, swing=[0.0, 0.2, 0.1, 0.25][number])
    figures = [
        "H.L.HHL.H.L.HHLL",
        "HL.LH.L.HL.LHHL.",
        "H..LH.LLH..LHLHL",
        "L.HHL.H.LHH.L.HS",
    ]
    mix = Mix(2 * song.bar / RATE)
    high, low = 320 + number * 15, 210 + number * 10
    for bar in range(2):
        for i, ch in enumerate(figures[number]):
            if ch == ".":
                continue
            accent = 1.0 if i % 4 == 0 else 0.75
            if ch == "H":
                mix.add(song.at(bar, i), bongo(high, rng), 0.5 * accent, reverb=0.2)
            elif ch == "L":
                mix.add(song.at(bar, i), bongo(low, rng), 0.55 * accent, reverb=0.2)
            else:
                mix.add(song.at(bar, i), bongo(high * 1.1, rng, slap=True), 0.5, reverb=0.2)
        for i in range(16):
            mix.add(song.at(bar, i), shaker(rng), 0.12 if i % 2 else 0.18)
    return master(finish_loop(mix, rng))


# ---------------------------------------------------------------- output

def write_wav16(path, x):
    import wave
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def encode(x, out_path, keep_wav=False):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "music.wav")
        write_wav16(wav, x)
        subprocess.run(["oggenc", "-Q", "-q", QUALITY, "-s", str(SERIAL), "--discard-comments", "-o", out_path,
                        wav], check=True)
        if keep_wav:
            os.replace(wav, out_path + ".wav")


def pieces():
    names = ["race%d.m4v" % (i + 1) for i in range(len(RACES))] + ["menuAudio.m4v"] + \
        ["Bongo Groove %02d.caf" % n for n in (2, 3, 4, 5)]
    return names


def render(name):
    seed = sum(ord(c) for c in name) * 7919
    rng = np.random.default_rng(seed)
    if name.startswith("race"):
        tune = RACES[int(name[4:-4]) - 1]
        return render_race(tune, np.random.default_rng(tune["seed"]))
    if name == "menuAudio.m4v":
        return render_menu(rng)
    return render_bongos(int(name[13:15]) - 2, rng)


def main():
    args = sys.argv[1:]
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
        encode(render(name), os.path.join(out, name), keep)


if __name__ == "__main__":
    main()
