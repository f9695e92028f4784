#!/usr/bin/python3
"""Synthesises the game's sound effects into OUT_DIR as 16-bit PCM WAV,
mono, 44100 Hz, under the names the game asks for (".m4v" and ".caf": the
decoder reads the format from the content).

    make_sounds.py OUT_DIR           make every effect
    make_sounds.py --measure DIR     measure each effect: peak, DC offset,
                                     its level in the mix against its target,
                                     pitch where one is meant, the engine
                                     loop's seam and firing rate; exit 1 on
                                     a failure

Synthesis is numpy, every effect from its own fixed seed. Levels are not
peak-normalised: each effect is brought to its loudness in the game's mix
(make_mix.py's targets, at the gain and pitch its play call uses), so the
file levels differ by design. Samples are rounded to 16 bit without
dither, so every run writes the same bytes.
"""

import os
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mix  # noqa: E402
import sound_figures  # noqa: E402

RATE = 44100


# ---------------------------------------------------------------- building blocks

def resonator(x, freq, bandwidth):
    """A two-pole resonator whose centre and bandwidth (Hz, a number or one
    value per sample) may move; unity gain near its centre."""
    n = len(x)
    freq = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    bandwidth = np.broadcast_to(np.asarray(bandwidth, dtype=float), (n,))
    r = np.exp(-np.pi * bandwidth / RATE)
    a1 = (-2 * r * np.cos(2 * np.pi * freq / RATE)).tolist()
    a2 = (r * r).tolist()
    g = ((1 - r) * 2).tolist()
    xs = x.tolist()
    y = [0.0] * n
    y1 = y2 = 0.0
    for i in range(n):
        v = g[i] * xs[i] - a1[i] * y1 - a2[i] * y2
        y[i] = v
        y2, y1 = y1, v
    return np.array(y)


def spectral(x, shape):
    """Filters x by a magnitude response shape(f) in the frequency domain,
    round the buffer (so a loop stays a loop; one-shots are padded)."""
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    return np.fft.irfft(np.fft.rfft(x) * shape(f), len(x))


def peak_shape(f, centre, q):
    """A resonance peak of height 1 at `centre`."""
    return 1 / np.sqrt(1 + (q * (f / centre - centre / np.maximum(f, 1e-3))) ** 2)


def place(out, start, x, gain=1.0):
    s = int(round(start * RATE))
    e = min(len(out), s + len(x))
    if e > s:
        out[s:e] += gain * x[:e - s]


def harmonic_tone(freq, amps, length, limit=9000.0):
    """A tone of harmonics (amps[k-1] for harmonic k) along a pitch curve
    (a number or one frequency per sample); each harmonic fades out before
    it would pass `limit`, so a falling or rising pitch never aliases."""
    n = int(round(length * RATE))
    freq = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    out = np.zeros(n)
    for k, a in enumerate(amps, start=1):
        fade = np.clip((limit - k * freq) / (0.15 * limit), 0, 1)
        if not fade.any():
            break
        out += a * fade * np.sin(k * phase)
    return out


# ---------------------------------------------------------------- the engine

ENGINE_FIRING = 90          # firings per second at pitch 1: the note's fundamental
ENGINE_SECONDS = 2          # the loop: 180 firings, a whole number of cycles


def engine_loop(rng):
    """A revving twin's exhaust note: a train of sharp firing pulses at 90 a
    second (72 to 144 over the game's pitches, a motorbike's pull from 4,300
    to 8,600 rpm), every other one a little weaker and each with its own
    small wobble in strength and time (the roughness), through the
    exhaust's resonances; over it the rasp of the exhaust gas, noise that
    cracks open with every firing, and the engine's mechanical whine. Every
    part is built round the loop (the filters in the frequency domain, the
    pulses wrapped), so it repeats without a seam, and its fundamental is
    the firing rate: the game's pitch moves the firing rate with it."""
    period = RATE // ENGINE_FIRING                     # 490 samples
    cycles = ENGINE_FIRING * ENGINE_SECONDS
    n = period * cycles
    pulse_len = 22
    pulse = np.hanning(pulse_len)                      # a sharp, still band-limited kick
    train = np.zeros(n)
    rasp_env = np.zeros(n)
    k = np.arange(period)
    for c in range(cycles):
        amp = (1.0 if c % 2 == 0 else 0.85) * (1 + 0.07 * rng.standard_normal())
        start = c * period + int(rng.integers(-5, 6))
        idx = (start + np.arange(pulse_len)) % n
        train[idx] += amp * pulse
        # now and then a firing cracks harder (a rich mixture, a pop)
        crack = 1.8 if rng.random() < 0.05 else 1.0
        idx = (start + k) % n
        rasp_env[idx] += amp * crack * np.exp(-k / (0.0025 * RATE))
    # the pipe and the engine's body: resonances over a gentle slope, the
    # upper ones what makes a small engine bark rather than thump
    body = lambda f: (1.0 * peak_shape(f, 190, 1.6) + 0.8 * peak_shape(f, 520, 2.0) + 0.45 * peak_shape(f, 1250, 2.5)
                      + 0.3 * peak_shape(f, 2600, 2.5) + 0.12 * peak_shape(f, 4200, 3)) / np.sqrt(1 + (f / 7000.0) ** 6)
    note = spectral(train, body)
    note /= np.std(note)
    noise = spectral(rng.standard_normal(n), lambda f: peak_shape(f, 2400, 0.8) / np.sqrt(1 + (f / 8000.0) ** 4))
    rasp = noise * rasp_env
    rasp /= np.std(rasp)
    # the whine: gears and cam chain, a few partials locked to the firing
    # rate (whole multiples, so they loop and follow the pitch)
    t = np.arange(n) / RATE
    whine = sum(a * np.sin(2 * np.pi * ENGINE_FIRING * m * t + rng.uniform(0, 6.28))
                for m, a in ((17, 1.0), (23, 0.6), (34, 0.35)))
    whine /= np.std(whine)
    loop = note + 0.25 * rasp + 0.04 * whine
    return loop - loop.mean()


# ---------------------------------------------------------------- crashes

def thud(rng, length, f_from, f_to, tau):
    """A body hitting the ground: a falling low sine and a dull noise burst."""
    n = int(length * RATE)
    t = np.arange(n) / RATE
    f = f_to + (f_from - f_to) * np.exp(-t / 0.04)
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / tau)
    dirt = spectral(np.concatenate([rng.standard_normal(n), np.zeros(4096)]),
                    lambda fr: 1 / np.sqrt(1 + (fr / 700.0) ** 4))[:n]
    return (x + 0.5 * dirt * np.exp(-t / (tau * 0.4))) * np.clip((length - t) / (0.3 * length), 0, 1)


def metal(rng, length, base, ratios, tau):
    """Struck sheet metal: inharmonic modes, the higher dying faster, and the
    strike's bright click."""
    n = int(length * RATE)
    t = np.arange(n) / RATE
    x = np.zeros(n)
    for i, ratio in enumerate(ratios):
        x += np.sin(2 * np.pi * base * ratio * t + rng.uniform(0, 6.28)) * np.exp(-t / (tau / (1 + 0.5 * i))) \
            / (1 + 0.3 * i)
    strike = resonator(rng.standard_normal(n) * np.exp(-t / 0.0015), 4500, 2500)
    return (0.35 * x + 2.0 * strike) * np.clip((length - t) / (0.4 * length), 0, 1)


def debris(rng, length, density, low, high):
    """Bits and gravel: many tiny ticks, thinning out."""
    n = int(length * RATE)
    x = np.zeros(n)
    t = 0.0
    while t < length:
        t += rng.exponential(1.0 / (density * np.exp(-t / (length * 0.5))))
        grain_n = int(rng.uniform(0.002, 0.006) * RATE)
        grain = resonator(rng.standard_normal(grain_n) * np.hanning(grain_n), rng.uniform(low, high), 600)
        place(x, t, grain, rng.uniform(0.3, 1.0) * np.exp(-t / length))
    return x


def scrape(rng, length, f_from, f_to):
    n = int(length * RATE)
    t = np.arange(n) / RATE
    centre = np.geomspace(f_from, f_to, n)
    grit = rng.standard_normal(n) * (0.6 + 0.4 * (rng.random(n) < 0.05))
    return resonator(grit, centre, 500) * np.sin(np.pi * t / t[-1]) ** 0.7


def crash(rng, variant):
    """Four distinct crashes, each of body thuds, metal and debris."""
    if variant == 0:      # one heavy hit: thud, a clang, gravel
        length = 0.8
        out = np.zeros(int(length * RATE))
        place(out, 0.0, thud(rng, 0.5, 110, 42, 0.12), 1.0)
        place(out, 0.005, metal(rng, 0.6, 310, (1.0, 1.63, 2.41, 3.17, 4.53), 0.22), 0.9)
        place(out, 0.03, debris(rng, 0.7, 90, 1500, 5000), 0.9)
    elif variant == 1:    # a hit and a bounce
        length = 0.85
        out = np.zeros(int(length * RATE))
        place(out, 0.0, thud(rng, 0.4, 120, 50, 0.09), 1.0)
        place(out, 0.0, metal(rng, 0.4, 420, (1.0, 1.52, 2.7, 3.9), 0.15), 0.8)
        place(out, 0.24, thud(rng, 0.35, 100, 48, 0.07), 0.6)
        place(out, 0.245, metal(rng, 0.5, 560, (1.0, 1.41, 2.2, 3.3), 0.2), 0.6)
        place(out, 0.26, debris(rng, 0.5, 60, 2000, 6000), 0.7)
    elif variant == 2:    # metal clattering and a scrape
        length = 0.75
        out = np.zeros(int(length * RATE))
        place(out, 0.0, thud(rng, 0.3, 90, 55, 0.06), 0.6)
        for at, base in ((0.0, 520), (0.08, 690), (0.17, 450)):
            place(out, at, metal(rng, 0.5, base, (1.0, 1.38, 2.06, 2.93, 3.71), 0.18), 0.75)
        place(out, 0.12, scrape(rng, 0.5, 3200, 1400), 0.5)
        place(out, 0.05, debris(rng, 0.6, 50, 2500, 7000), 0.5)
    else:                 # a tumble: thuds getting smaller, rattling bits
        length = 1.0
        out = np.zeros(int(length * RATE))
        for i, at in enumerate((0.0, 0.17, 0.33, 0.5)):
            place(out, at, thud(rng, 0.35, 100 - 8 * i, 45, 0.08), 1.0 * 0.75 ** i)
            place(out, at + 0.004, metal(rng, 0.3, 380 + 60 * i, (1.0, 1.7, 2.5, 3.6), 0.1), 0.5 * 0.8 ** i)
        place(out, 0.02, debris(rng, 0.95, 70, 1200, 4500), 0.8)
    t = np.arange(len(out)) / RATE
    return out * np.clip((length - t) / 0.12, 0, 1)


# ---------------------------------------------------------------- the rider's voice

VOWELS = {  # formants (Hz) of a cartoon voice, a little above an adult's
    "a": (850, 1300, 2700), "o": (560, 950, 2600), "u": (380, 800, 2400), "e": (520, 2000, 2800),
    "i": (340, 2400, 3100), "uh": (650, 1150, 2600), "w": (330, 700, 2300),
}
# Above the vowel's three: the upper formants that give a shouting voice its
# edge and carry it over a band (they move little between vowels), with the
# gain and bandwidth (Hz) of each of the five.
UPPER_FORMANTS = (3400, 4300)
FORMANT_SHAPES = ((0.9, 80), (0.9, 110), (1.4, 220), (2.2, 400), (1.6, 500))


def voice(rng, length, pitch_keys, vowel_keys, amp_keys, breath=0.08, fry=0.0):
    """A formant voice: a band-limited glottal source along a pitch curve
    (a pressed, shouting source, its harmonics falling slowly), with a
    little jitter (and vocal fry when asked), through five formant
    resonators, the lower three moving between vowels, plus breath. Keys
    are (time, value) pairs interpolated over the length."""
    n = int(length * RATE)
    t = np.arange(n) / RATE

    def curve(keys):
        return np.interp(t, [k[0] for k in keys], [k[1] for k in keys])

    pitch = curve(pitch_keys) * (1 + 0.012 * np.sin(2 * np.pi * 5.5 * t))
    pitch *= 1 + 0.015 * spectral(rng.standard_normal(n), lambda f: (f < 30).astype(float)) * 10
    src = harmonic_tone(pitch, [1 / k ** 0.6 for k in range(1, 80)], length, limit=9000)
    if fry:
        # an uneven, pressed pulse every other cycle: a growl that keeps its pitch
        src *= 1 + fry * np.sign(np.sin(2 * np.pi * np.cumsum(pitch / 2) / RATE))
    # breath: noise above the voice's lower formants, riding on its loudness
    src += breath * spectral(rng.standard_normal(n), lambda f: np.clip((f - 800) / 1500, 0, 1))
    formants = [[] for _ in FORMANT_SHAPES]
    for time, vowel in vowel_keys:
        for i, freq in enumerate(VOWELS[vowel] + UPPER_FORMANTS):
            formants[i].append((time, freq))
    out = np.zeros(n)
    for i, (gain, bw) in enumerate(FORMANT_SHAPES):
        out += gain * resonator(src, curve(formants[i]), bw)
    return out * curve(amp_keys)


def noise_burst(rng, length, centre, bw):
    n = int(length * RATE)
    t = np.arange(n) / RATE
    return resonator(rng.standard_normal(n), centre, bw) * np.sin(np.pi * t / t[-1]) ** 2


def cry(rng, which):
    if which == 0:        # "whoa-oh!": up, then down
        return voice(rng, 0.6, [(0, 210), (0.2, 310), (0.6, 170)], [(0, "w"), (0.12, "o"), (0.3, "a"), (0.6, "o")],
                     [(0, 0), (0.04, 1), (0.45, 0.8), (0.6, 0)])
    if which == 1:        # "yaaah!": a high yelp
        return voice(rng, 0.45, [(0, 380), (0.12, 640), (0.45, 430)], [(0, "i"), (0.1, "a"), (0.45, "a")],
                     [(0, 0), (0.02, 1), (0.35, 0.9), (0.45, 0)], breath=0.12)
    # "uh-oh!": two syllables, the second falling
    x = np.zeros(int(0.62 * RATE))
    place(x, 0.0, voice(rng, 0.2, [(0, 270), (0.2, 290)], [(0, "uh"), (0.2, "uh")],
                        [(0, 0), (0.02, 1), (0.15, 1), (0.2, 0)]))
    place(x, 0.24, voice(rng, 0.38, [(0, 250), (0.38, 150)], [(0, "o"), (0.25, "o"), (0.38, "u")],
                         [(0, 0), (0.02, 1), (0.25, 0.8), (0.38, 0)]))
    return x


def ouch(rng, which):
    if which == 0:        # "ouch!"
        x = np.zeros(int(0.42 * RATE))
        place(x, 0.0, voice(rng, 0.28, [(0, 340), (0.28, 260)], [(0, "a"), (0.12, "a"), (0.28, "u")],
                            [(0, 0), (0.02, 1), (0.22, 0.8), (0.28, 0)]))
        place(x, 0.27, noise_burst(rng, 0.13, 3800, 2500), 0.5)
        return x
    if which == 1:        # "oof": a short grunt, a breath out
        x = np.zeros(int(0.34 * RATE))
        place(x, 0.0, voice(rng, 0.2, [(0, 210), (0.2, 160)], [(0, "uh"), (0.14, "uh"), (0.2, "o")],
                            [(0, 0), (0.01, 1), (0.14, 0.7), (0.2, 0)], breath=0.14, fry=0.15))
        place(x, 0.17, noise_burst(rng, 0.16, 2600, 3500), 0.35)
        return x
    if which == 2:        # "ow-ow!": two quick high yelps
        x = np.zeros(int(0.48 * RATE))
        for at, top in ((0.0, 430), (0.22, 470)):
            place(x, at, voice(rng, 0.2, [(0, top), (0.2, top * 0.68)], [(0, "a"), (0.1, "o"), (0.2, "u")],
                               [(0, 0), (0.015, 1), (0.14, 0.8), (0.2, 0)]))
        return x
    # "ugh": a low, growling grunt (a growl that keeps a pitch you can hum)
    return voice(rng, 0.34, [(0, 185), (0.34, 135)], [(0, "uh"), (0.34, "o")],
                 [(0, 0), (0.02, 1), (0.25, 0.7), (0.34, 0)], breath=0.06, fry=0.2)


# ---------------------------------------------------------------- signals

def start_beep(freq):
    """The start light's beep: a bright, reedy tone (odd harmonics strong,
    a little even), a quick blip up into pitch, a short hold and a soft
    close. Played an octave up it is the green light."""
    length = 0.3
    n = int(length * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.02 * np.exp(-t / 0.008))
    x = harmonic_tone(f, [1.0, 0.22, 0.42, 0.1, 0.22, 0.06, 0.12, 0.04, 0.06], length, limit=10000)
    e = np.minimum(t / 0.004, 1) * np.clip((length - t) / 0.09, 0, 1) ** 1.5 * (0.75 + 0.25 * np.exp(-t / 0.05))
    return x * e


def bell(freq, rng):
    """A chime: a hammer's tick, then a few inharmonic partials with their
    own decays and a slow beat between a partial and its twin."""
    length = 1.2
    n = int(length * RATE)
    t = np.arange(n) / RATE
    x = np.zeros(n)
    for ratio, amp, tau in ((1.0, 1.0, 0.55), (1.003, 0.4, 0.5), (2.0, 0.35, 0.3), (2.76, 0.45, 0.18),
                            (5.4, 0.25, 0.07), (8.93, 0.12, 0.03)):
        x += amp * np.sin(2 * np.pi * freq * ratio * t) * np.exp(-t / tau)
    x += 0.4 * resonator(rng.standard_normal(n) * np.exp(-t / 0.001), 6000, 3000)
    return x * np.minimum(t / 0.001, 1) * np.clip((length - t) / 0.1, 0, 1)


def nope():
    """"Cannot build": a nasal two-step buzz down a fourth. The buzz is
    built of its harmonics, each fading out before 8 kHz, so the pitch drop
    folds nothing back below Nyquist."""
    out = []
    for f_from, f_to, length in ((175, 165, 0.12), (132, 118, 0.18)):
        n = int(length * RATE)
        t = np.arange(n) / RATE
        f = np.geomspace(f_from, f_to, n)
        x = harmonic_tone(f, [1 / k ** 0.9 for k in range(1, 80)], length, limit=8000)
        # a nasal "nn" colour: a formant near 1.1 kHz over the buzz
        x = 0.6 * x + resonator(x, 1100, 250) * 1.2
        out.append(x * np.minimum(t / 0.005, 1) * np.clip((length - t) / 0.03, 0, 1))
        out.append(np.zeros(int(0.025 * RATE)))
    return np.concatenate(out[:-1])


def tick(rng, partials, length, click_centre, click=0.6):
    """A short bright tick: a few damped partials (a small plate ringing)
    and a crisp noise click on the attack."""
    n = int(length * RATE)
    t = np.arange(n) / RATE
    x = np.zeros(n)
    for freq, amp, tau in partials:
        x += amp * np.sin(2 * np.pi * freq * t + rng.uniform(0, 6.28)) * np.exp(-t / tau)
    x += click * resonator(rng.standard_normal(n) * np.exp(-t / 0.0012), click_centre, 3000)
    return x * np.minimum(t / 0.0007, 1) * np.clip((length - t) / (0.4 * length), 0, 1) ** 2


def button_press(rng):
    """Press: a firm "tock", bright on top with a little body."""
    return tick(rng, ((640, 0.5, 0.025), (1850, 1.0, 0.055), (3100, 0.45, 0.025)), 0.16, 4000)


def button_release(rng):
    """Release: a lighter, higher "tick", quicker to die."""
    return tick(rng, ((2900, 1.0, 0.035), (5200, 0.45, 0.015)), 0.11, 6500)


def clack(rng):
    """A wooden clack: two knocked plates."""
    return tick(rng, ((1150, 1.0, 0.035), (2700, 0.6, 0.02), (420, 0.4, 0.02)), 0.13, 3000)


def whoosh(rng):
    n = int(0.22 * RATE)
    centre = np.linspace(500, 2600, n)
    y = resonator(rng.standard_normal(n), centre, 900) * np.sin(np.pi * np.linspace(0, 1, n)) ** 1.5
    y += 0.4 * tick(rng, ((880, 0.6, 0.03), (3000, 0.4, 0.01)), 0.22, 3000)
    return y


def bump(rng):
    x = thud(rng, 0.25, 140, 55, 0.05)
    return x * np.clip((0.25 - np.arange(len(x)) / RATE) / 0.05, 0, 1)


def boom(rng):
    n = int(0.9 * RATE)
    t = np.arange(n) / RATE
    f = 140 * np.exp(-t / 0.05) + 38
    x = 1.4 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.25)
    rumble = spectral(rng.standard_normal(n), lambda fr: 1 / np.sqrt(1 + (fr / 1500.0) ** 4))
    x += rumble * np.exp(-t / 0.12) * 1.2
    x += 0.7 * resonator(rng.standard_normal(n) * np.exp(-t / 0.008), 2500, 4000)
    return x * np.clip((0.9 - t) / 0.3, 0, 1)


def effects():
    """Every effect, from generators each with its own fixed seed, so that
    changing one leaves the others' bytes alone."""
    def rng(seed):
        return np.random.default_rng(2012 + seed)

    s = {}
    s["buttonPress1.m4v"] = button_press(rng(1))
    s["buttonPress2.m4v"] = button_release(rng(2))
    s["C5.m4v"] = start_beep(523.25)
    s["start.m4v"] = whoosh(rng(3))
    s["motor1.m4v"] = engine_loop(rng(4))
    for i, name in enumerate(("bikeCrash1.m4v", "bikeCrash3.m4v", "bikeCrash4.m4v", "bikeCrash5.m4v")):
        s[name] = crash(rng(10 + i), i)
    for i in range(3):
        s["bear%d.m4v" % (i + 1)] = cry(rng(20 + i), i)
    for i in range(4):
        s["bearOuch%d.m4v" % (i + 1)] = ouch(rng(30 + i), i)
    s["impact.m4v"] = bump(rng(5))
    s["cannotBuild.m4v"] = nope()
    s["clack.m4v"] = clack(rng(6))
    s["clickClack.m4v"] = np.concatenate([clack(rng(7)), np.zeros(int(0.03 * RATE)), button_release(rng(8))])
    s["C5.caf"] = bell(523.25, rng(40))
    s["E5.caf"] = bell(659.25, rng(41))
    s["G5.caf"] = bell(783.99, rng(42))
    s["CannonFire_S08WA.101.caf"] = boom(rng(9))
    return s


# ---------------------------------------------------------------- output

PEAK = 0.89     # -1 dBFS: the highest sample any effect may reach


def level(name, x, loop=False):
    """Brings the effect to its level in the mix (make_mix's targets, through
    the gain and pitch the game plays it at). A sound whose peak would pass
    -1 dBFS there is softened by a saturation, once, with the least drive
    that lets it reach its level with its peak at -1 dBFS: its peaks stand
    as far over its loudness as the file's full scale allows, and the
    waveform is bent no more than that needs.

    The mix is loud, so that is most of the effects: a crash, or a tick
    played at a tenth of the player's volume, must be near full scale in
    its file for its level. A crash's peaks then stand 6 dB over its
    loudness and a tick's 9 (the clack's 14), against 16 to 20 as
    synthesised. A crash is mostly noise (gravel, scrapes), whose own
    peaks stand some 11 dB over its loudness: no limiter's gain, which
    keeps the waveform, brings it there short of clipping it, and a
    saturation of noise is heard as noise. Saturated again and again
    instead, a sound ends squarer than it needs, its peak under -1 dBFS
    by as much as 5 dB."""
    x = np.array(x, dtype=float)
    if not loop:
        x -= np.mean(x)
        m = min(len(x), int(0.002 * RATE))
        x[len(x) - m:] *= np.linspace(1, 0, m)
    y = x * make_mix.file_gain_for(name, x)
    y -= np.mean(y)
    top = float(np.max(np.abs(y)))
    if top <= PEAK:
        return y
    _, pitch, _ = make_mix.TARGETS[name]
    target = make_mix.loudness(y, 1.0, pitch, loop)

    def shaped(drive):
        """The sound through tanh with its peak driven to `drive`, brought
        back to its level (what the saturation leaves off centre taken
        away: a loop stays a loop)."""
        z = np.tanh(y / top * drive)
        z -= np.mean(z)
        return z * 10 ** ((target - make_mix.loudness(z, 1.0, pitch, loop)) / 20)

    # the least drive whose shaped sound stays under PEAK, by bisection
    low, high = 1e-3, 1.0
    while float(np.max(np.abs(shaped(high)))) > PEAK:
        low, high = high, high * 2
        if high > 1e4:
            raise SystemExit("make_sounds: %s cannot reach its level under -1 dBFS" % name)
    for _ in range(30):
        middle = np.sqrt(low * high)
        if float(np.max(np.abs(shaped(middle)))) > PEAK:
            low = middle
        else:
            high = middle
    return shaped(high)


def write_wav16(path, x):
    pcm = np.clip(np.round(np.asarray(x) * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def make(out):
    os.makedirs(out, exist_ok=True)
    for name, x in effects().items():
        write_wav16(os.path.join(out, name), level(name, x, loop=name in make_mix.LOOPED))


# ---------------------------------------------------------------- measuring

def read(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768


def strongest_line(x):
    """The strongest spectral line, finely sampled (a zero-crossing estimate
    reads a short beep sharp and a bell's upper partials fool it)."""
    size = 1 << 19
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), size))
    return float(np.argmax(spectrum)) * RATE / size


def measure(folder):
    """Per effect: peak (no clipping), DC offset, its level against its
    target in the mix, the pitch where one is meant; for the engine the
    loop's seam and its fundamental (the firing rate)."""
    failures = 0
    expected_pitch = {"C5.m4v": 523.25, "C5.caf": 523.25, "E5.caf": 659.25, "G5.caf": 783.99}
    ref = make_mix.race_reference()
    for name in effects_names():
        path = os.path.join(folder, name)
        x = read(path)
        peak = float(np.max(np.abs(x)))
        dc = float(np.mean(x))
        gain, pitch, target = make_mix.TARGETS[name]
        loop = name in make_mix.LOOPED
        have = make_mix.loudness(x, gain, pitch, loop) - ref
        line = "%-28s %5.2f s  peak %5.1f dBFS  dc %+.4f  level %+5.1f dB (target %+.1f)" % (
            name, len(x) / RATE, 20 * np.log10(peak), dc, have, target)
        ok = peak <= 0.9 and abs(dc) < 0.002 and abs(have - target) < 0.5
        if name in expected_pitch:
            freq = strongest_line(x)
            line += "  pitch %.1f Hz" % freq
            ok = ok and abs(freq / expected_pitch[name] - 1) < 0.01
        if name == "motor1.m4v":
            pcm = x * 32768
            seam = abs(pcm[0] - pcm[-1])
            typical = np.percentile(np.abs(np.diff(pcm)), 90)
            # the fundamental: the strongest repetition between 7 and 20 ms
            lo, hi = int(0.007 * RATE), int(0.02 * RATE)
            bins = np.fft.rfft(x)
            ac = np.fft.irfft(np.abs(bins) ** 2, len(x))
            lag = lo + int(np.argmax(ac[lo:hi]))
            line += "  seam step %.0f (90%% of steps below %.0f)  firing %.1f Hz" % (seam, typical, RATE / lag)
            ok = ok and seam <= typical and len(x) % (RATE // ENGINE_FIRING) == 0 and \
                abs(RATE / lag - ENGINE_FIRING) < 1
            # bright enough at every pitch the game plays it at
            for pitch in sound_figures.ENGINE_PITCHES:
                above = sound_figures.centroid_and_shares(make_mix.at_pitch_loop(x, pitch)[0])[1]
                ok = ok and above >= sound_figures.ENGINE_ABOVE_1K
            line += "  above 1 kHz %.0f%% at pitch 1" % (100 * sound_figures.centroid_and_shares(x)[1])
        if name in VOICES:
            # a person, not a hum: presence between 2 and 5 kHz, and a pitch
            _, _, presence = sound_figures.centroid_and_shares(x)
            clarity, _ = sound_figures.pitch_clarity(x)
            line += "  2-5 kHz %.0f%%  pitch clarity %.2f" % (100 * presence, clarity)
            ok = ok and presence >= sound_figures.VOICE_PRESENCE and clarity >= sound_figures.VOICE_CLARITY
        print(("ok    " if ok else "FAIL  ") + line)
        failures += not ok
    return failures


VOICES = make_mix.CRIES + make_mix.OUCHES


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
