#!/usr/bin/env python3
"""Synthesises the game's sound effects into OUT_DIR as 16-bit PCM WAV,
mono, 44100 Hz, under the names the game asks for (".m4v" and ".caf": the
decoder reads the format from the content).

    make_sounds.py OUT_DIR           make every effect
    make_sounds.py --measure DIR     measure each effect with sox: peak, RMS,
                                     pitch where one is meant, the engine
                                     loop's seam; exit 1 on a failure

Synthesis is numpy with fixed seeds; the finishing (peak normalising to
-1 dBFS, the short fades, the 16-bit conversion) is sox with -R (repeatable)
and -D (no dither), so every run writes the same bytes.
"""

import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100

# How the game plays each effect (pitch, gain), for whoever tunes them:
#   buttonPress1/2 gain 0.1; C5 pitch 1 and 2, gain 1; start pitch 2, gain
#   0.5; motor1 looped, pitch 0.5..2.5; crashes up to 0.5; cannotBuild 0.3;
#   clack 0.2; clickClack 0.1. All are normalised to the same peak; the
#   game's gains set their loudness.


def t_axis(seconds):
    return np.arange(int(round(seconds * RATE))) / RATE


def env(n, attack, release, curve=4.0):
    """An attack ramp then an exponential-ish fall to zero at the end."""
    e = np.ones(n)
    a = max(1, int(attack * RATE))
    e[:a] = np.linspace(0, 1, a)
    r = max(1, int(release * RATE))
    r = min(r, n - a)
    if r > 0:
        e[n - r:] *= np.exp(-curve * np.linspace(0, 1, r)) * np.linspace(1, 0, r) ** 0.5
    return e


def decay(n, tau):
    return np.exp(-np.arange(n) / (tau * RATE))


def bandpass(x, centre, q):
    """A two-pole resonator (bandpass) by its difference equation."""
    w = 2 * np.pi * centre / RATE
    r = np.exp(-w / (2 * q))
    a1, a2 = -2 * r * np.cos(w), r * r
    g = (1 - r * r) / 2
    y = np.zeros_like(x)
    y1 = y2 = 0.0
    for i in range(len(x)):
        v = g * x[i] - a1 * y1 - a2 * y2
        y[i] = v
        y2, y1 = y1, v
    return y


def lowpass(x, cutoff):
    a = np.exp(-2 * np.pi * cutoff / RATE)
    y = np.zeros_like(x)
    acc = 0.0
    for i in range(len(x)):
        acc = (1 - a) * x[i] + a * acc
        y[i] = acc
    return y


def circular_filter(x, shape):
    """Filters a loop in the frequency domain, so it stays a loop."""
    recipe = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    return np.fft.irfft(recipe * shape(f), len(x))


# ---------------------------------------------------------------- effects

def click(rng, centre, length, tone=None):
    n = int(length * RATE)
    noise = rng.standard_normal(n) * decay(n, 0.004)
    x = bandpass(noise, centre, 6) * 6
    if tone:
        t = np.arange(n) / RATE
        x += 0.5 * np.sin(2 * np.pi * tone * t) * decay(n, 0.012)
    return x * env(n, 0.0005, length * 0.6)


def beep(freq, length, bell=False):
    t = t_axis(length)
    n = len(t)
    if bell:
        # a bell: a few inharmonic partials with their own decays
        x = (np.sin(2 * np.pi * freq * t) * decay(n, 0.5) + 0.5 * np.sin(2 * np.pi * freq * 2.76 * t) * decay(n, 0.18)
             + 0.3 * np.sin(2 * np.pi * freq * 5.4 * t) * decay(n, 0.07) + 0.2 * np.sin(2 * np.pi * freq * 2 * t) *
             decay(n, 0.3))
        return x * env(n, 0.002, 0.05)
    # a clean beep: sine with a little second and third harmonic
    x = np.sin(2 * np.pi * freq * t) + 0.18 * np.sin(4 * np.pi * freq * t) + 0.06 * np.sin(6 * np.pi * freq * t)
    return x * env(n, 0.004, length * 0.35, curve=3)


def whoosh(rng):
    n = int(0.22 * RATE)
    t = np.arange(n) / RATE
    noise = rng.standard_normal(n)
    centre = np.linspace(500, 2600, n)
    # a sweeping band: filter in short blocks with a moving centre
    y = np.zeros(n)
    block = 512
    for s in range(0, n, block):
        y[s:s + block] = bandpass(noise[s:s + block], centre[s], 3)
    y *= np.sin(np.pi * np.linspace(0, 1, n)) ** 1.5 * 4
    y += 0.6 * click(rng, 3000, 0.22)
    y += 0.25 * np.sin(2 * np.pi * 880 * t) * decay(n, 0.03)
    return y


def engine_loop(rng):
    """One second of a single-cylinder engine: 30 firings, each a decaying
    burst of low resonances and noise, with a little cycle-to-cycle wobble.
    The loop holds a whole number of firing cycles and every tail that runs
    past the end is wrapped to the start, so it repeats without a click."""
    cycles = 30
    period = RATE // cycles            # 1470 samples
    n = period * cycles
    out = np.zeros(n + period * 4)
    k = np.arange(period * 4)
    for c in range(cycles):
        amp = 1.0 + 0.12 * rng.standard_normal()
        burst = (np.sin(2 * np.pi * 95 * k / RATE) * np.exp(-k / (0.018 * RATE)) +
                 0.55 * np.sin(2 * np.pi * 240 * k / RATE + 0.6) * np.exp(-k / (0.009 * RATE)) +
                 0.25 * np.sin(2 * np.pi * 610 * k / RATE + 1.3) * np.exp(-k / (0.004 * RATE)))
        noise = rng.standard_normal(len(k)) * np.exp(-k / (0.006 * RATE)) * 0.35
        start = c * period + int(rng.uniform(-12, 12)) % period
        out[start:start + len(k)] += amp * (burst + noise)
    loop = out[:n].copy()
    tail = out[n:]
    loop[:len(tail)] += tail                      # wrap the tails around
    # body: a circular low-pass and a gentle bass lift keep it warm
    loop = circular_filter(loop, lambda f: 1 / np.sqrt(1 + (f / 1800.0) ** 4) * (1 + 0.6 * np.exp(-(f / 140.0) ** 2)))
    # the exhaust's steady drone: harmonics of the firing rate (periodic)
    t = np.arange(n) / RATE
    loop += 0.25 * np.sin(2 * np.pi * 30 * t) + 0.2 * np.sin(2 * np.pi * 60 * t + 0.4)
    # start the loop between two firings, where the sound is calmest
    loop = np.roll(loop, -period // 2)
    return loop - loop.mean()


def crash(rng, variant):
    length = [0.55, 0.7, 0.45, 0.8][variant]
    n = int(length * RATE)
    t = np.arange(n) / RATE
    x = np.zeros(n)
    # thud
    f = 90 * np.exp(-t / 0.08) + 45
    x += 1.2 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, 0.09)
    # metal: inharmonic partials
    base = [310, 420, 260, 370][variant]
    for ratio, tau in ((1.0, 0.25), (1.63, 0.18), (2.41, 0.12), (3.17, 0.09), (4.53, 0.06)):
        x += 0.3 * np.sin(2 * np.pi * base * ratio * t + rng.uniform(0, 6)) * decay(n, tau * length * 1.6)
    # scrape and rattle: noise bursts
    noise = rng.standard_normal(n)
    x += bandpass(noise, 2400 + variant * 300, 2) * decay(n, 0.05) * 5
    for hit in range(3 + variant):
        s = int(rng.uniform(0.05, 0.6) * n)
        m = min(n - s, int(0.06 * RATE))
        x[s:s + m] += bandpass(rng.standard_normal(m), rng.uniform(900, 3000), 4) * decay(m, 0.015) * 6
    return x * env(n, 0.001, length * 0.3)


def glottal(pitch_curve):
    """A bright voice source: a band-limited sawtooth along a pitch curve."""
    phase = np.cumsum(pitch_curve) / RATE
    x = np.zeros(len(pitch_curve))
    for h in range(1, 24):
        limit = (pitch_curve * h < RATE / 2 - 2000).astype(float)
        x += limit * np.sin(2 * np.pi * h * phase) / h
    return x


FORMANTS = {"a": (800, 1200, 2500), "o": (500, 850, 2400), "u": (350, 700, 2300), "e": (450, 1900, 2600),
            "uh": (600, 1000, 2400)}


def voice(pitch_from, pitch_to, length, vowels, growl=0.0, rng=None):
    """A comic voice: a pitch sweep through formants that move between the
    given vowels."""
    n = int(length * RATE)
    curve = np.geomspace(pitch_from, pitch_to, n)
    curve *= 1 + 0.025 * np.sin(2 * np.pi * 6 * np.arange(n) / RATE)
    if growl and rng is not None:
        curve *= 1 + growl * lowpass(rng.standard_normal(n), 60)
    src = glottal(curve)
    out = np.zeros(n)
    parts = len(vowels)
    block = 256
    for s in range(0, n, block):
        pos = s / n * (parts - 1)
        i = min(int(pos), parts - 2) if parts > 1 else 0
        frac = pos - i if parts > 1 else 0
        fa = FORMANTS[vowels[i]]
        fb = FORMANTS[vowels[min(i + 1, parts - 1)]]
        seg = src[s:s + block]
        acc = np.zeros(len(seg))
        for (x0, x1), gain in zip(zip(fa, fb), (1.0, 0.6, 0.25)):
            acc += gain * bandpass(seg, x0 + (x1 - x0) * frac, 8)
        out[s:s + block] = acc
    return out * env(n, 0.02, length * 0.4, curve=3)


def bump(rng):
    n = int(0.2 * RATE)
    t = np.arange(n) / RATE
    f = 120 * np.exp(-t / 0.03) + 55
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, 0.05)
    x += lowpass(rng.standard_normal(n), 900) * decay(n, 0.01) * 2
    return x * env(n, 0.001, 0.06)


def nope():
    """A low two-step buzz: two slightly detuned squares, down a step."""
    out = []
    for freq, length in ((165, 0.11), (123, 0.15)):
        t = t_axis(length)
        sq = np.sign(np.sin(2 * np.pi * freq * t)) + np.sign(np.sin(2 * np.pi * freq * 1.012 * t))
        out.append(lowpass(sq * 0.5, 1400) * env(len(t), 0.004, 0.03))
    return np.concatenate(out)


def clack(rng):
    n = int(0.08 * RATE)
    noise = rng.standard_normal(n) * decay(n, 0.003)
    x = bandpass(noise, 1150, 14) * 8 + bandpass(noise, 2700, 10) * 4
    return x * env(n, 0.0003, 0.04)


def boom(rng):
    n = int(0.9 * RATE)
    t = np.arange(n) / RATE
    f = 140 * np.exp(-t / 0.05) + 38
    x = 1.4 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, 0.25)
    x += lowpass(rng.standard_normal(n), 1500) * decay(n, 0.12) * 3
    x += rng.standard_normal(n) * decay(n, 0.008)
    return x * env(n, 0.001, 0.4)


def effects():
    rng = np.random.default_rng(2012)
    s = {}
    s["buttonPress1.m4v"] = click(rng, 1800, 0.06, tone=900)
    s["buttonPress2.m4v"] = click(rng, 3400, 0.05, tone=1500)
    s["C5.m4v"] = beep(523.25, 0.3)
    s["start.m4v"] = whoosh(rng)
    s["motor1.m4v"] = engine_loop(rng)
    for i, name in enumerate(("bikeCrash1.m4v", "bikeCrash3.m4v", "bikeCrash4.m4v", "bikeCrash5.m4v")):
        s[name] = crash(rng, i)
    s["bear1.m4v"] = voice(210, 150, 0.35, ["uh", "o"], growl=0.08, rng=rng)
    s["bear2.m4v"] = voice(320, 520, 0.3, ["a", "e"], growl=0.02, rng=rng)
    s["bear3.m4v"] = voice(260, 130, 0.45, ["o", "a", "uh"], growl=0.06, rng=rng)
    s["bearOuch1.m4v"] = voice(420, 250, 0.4, ["a", "u"])
    s["bearOuch2.m4v"] = voice(380, 300, 0.3, ["e", "a", "u"])
    s["bearOuch3.m4v"] = voice(300, 200, 0.5, ["o", "u"], growl=0.04, rng=rng)
    s["bearOuch4.m4v"] = voice(480, 280, 0.35, ["a", "o", "u"])
    s["impact.m4v"] = bump(rng)
    s["cannotBuild.m4v"] = nope()
    s["clack.m4v"] = clack(rng)
    s["clickClack.m4v"] = np.concatenate([clack(rng) * 0.8, np.zeros(int(0.02 * RATE)), click(rng, 2500, 0.05)])
    s["C5.caf"] = beep(523.25, 1.2, bell=True)
    s["E5.caf"] = beep(659.25, 1.2, bell=True)
    s["G5.caf"] = beep(783.99, 1.2, bell=True)
    s["CannonFire_S08WA.101.caf"] = boom(rng)
    return s


# ---------------------------------------------------------------- output

def write_float_wav(path, x):
    """32-bit float WAV for sox to finish (the standard library writes only
    integer WAV, so the header is written here)."""
    data = np.asarray(x, dtype="<f4").tobytes()
    import struct
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def finish(x, out_path, loop=False):
    """Normalise the peak to -1 dBFS and convert to 16 bit with sox; one-shot
    sounds get a 2 ms fade-out so none ends on a step. A loop gets no fade
    (a plain gain keeps its seam)."""
    x = np.array(x, dtype=float)
    if not loop:
        m = min(len(x), int(0.002 * RATE))
        x[len(x) - m:] *= np.linspace(1, 0, m)
    peak = float(np.max(np.abs(x))) or 1.0
    x = x / peak * 0.5
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        write_float_wav(src, x)
        effects_chain = ["gain", "-n", "-1"]
        subprocess.run(["sox", "-R", "-D", "-V1", src, "-t", "wav", "-e", "signed-integer", "-b", "16", out_path]
                       + effects_chain, check=True)


def make(out):
    os.makedirs(out, exist_ok=True)
    for name, x in effects().items():
        finish(x, os.path.join(out, name), loop=name == "motor1.m4v")


# ---------------------------------------------------------------- measuring

def sox_stat(path):
    r = subprocess.run(["sox", "-t", "wav", path, "-n", "stat"], capture_output=True, text=True, check=True)
    values = {}
    for line in r.stderr.splitlines():
        m = re.match(r"\s*([^:]+):\s*(-?[0-9][0-9.e+-]*)", line)
        if m:
            values[m.group(1).strip()] = float(m.group(2))
    return values


def measure(folder):
    failures = 0
    expected_pitch = {"C5.m4v": 523.25, "C5.caf": 523.25, "E5.caf": 659.25, "G5.caf": 783.99}
    for name in sorted(effects_names()):
        path = os.path.join(folder, name)
        st = sox_stat(path)
        peak = max(st["Maximum amplitude"], -st["Minimum amplitude"])
        rms = st["RMS     amplitude"]
        line = "%-28s %5.2f s  peak %.3f  rms %.3f" % (name, st["Length (seconds)"], peak, rms)
        ok = 0.85 < peak <= 0.9 and rms > 0.02
        if name in expected_pitch:
            # sox's zero-crossing estimate for the clean beep; the bells'
            # upper partials fool it, so their strongest spectral line
            freq = st["Rough   frequency"]
            if name.endswith(".caf"):
                with wave.open(path) as w:
                    pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float)
                spectrum = np.abs(np.fft.rfft(pcm * np.hanning(len(pcm))))
                freq = float(np.argmax(spectrum)) * RATE / len(pcm)
            line += "  pitch %.0f Hz" % freq
            ok = ok and abs(freq / expected_pitch[name] - 1) < 0.06
        if name == "motor1.m4v":
            with wave.open(path) as w:
                pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float)
            seam = abs(pcm[0] - pcm[-1])
            typical = np.percentile(np.abs(np.diff(pcm)), 90)
            line += "  seam step %.0f (90%% of steps below %.0f)" % (seam, typical)
            ok = ok and seam <= typical and len(pcm) % 1470 == 0
        print(("ok    " if ok else "FAIL  ") + line)
        failures += not ok
    return failures


def effects_names():
    return ["buttonPress1.m4v", "buttonPress2.m4v", "C5.m4v", "start.m4v", "motor1.m4v", "bikeCrash1.m4v",
            "bikeCrash3.m4v", "bikeCrash4.m4v", "bikeCrash5.m4v", "bear1.m4v", "bear2.m4v", "bear3.m4v",
            "bearOuch1.m4v", "bearOuch2.m4v", "bearOuch3.m4v", "bearOuch4.m4v", "impact.m4v", "cannotBuild.m4v",
            "clack.m4v", "clickClack.m4v", "C5.caf", "E5.caf", "G5.caf", "CannonFire_S08WA.101.caf"]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--measure":
        sys.exit(1 if measure(sys.argv[2]) else 0)
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    make(sys.argv[1])


if __name__ == "__main__":
    main()
