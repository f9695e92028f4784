#!/usr/bin/python3
"""The game's mix: every sound's loudness as the game plays it (at the gain
and pitch of its play call), against the race music, with the band each
sound must sit in.

    make_mix.py DIR              print the mix table of the bundle in DIR;
                                 exit 1 when a sound leaves its band
    make_mix.py DIR --out FILE   also write the table to FILE
    make_mix.py DIR --recorded WITH.wav WITHOUT.wav [HARD.wav]
                                 measure two recordings of a race, with and
                                 without the music (record-race-mix.sh),
                                 and the peaks of a race's hard crash;
                                 exit 1 when the crash stands less than
                                 CRASH_OVER_BEFORE over the 3 s before it,
                                 a recording peaks at RECORDED_PEAK_DB or
                                 over, or the race with its music leaves
                                 RECORDED_LUFS
    make_mix.py DIR --spectrograms OUT
                                 also draw a spectrogram of every sound into
                                 the folder OUT (for looking at)

Loudness is K-weighted (the broadcast loudness weighting: a high shelf of
+4 dB above about 1.7 kHz and a high pass near 38 Hz), in LUFS: a looping
sound (music, the engine) by its gated integrated loudness over the loop,
a one-shot sound by its loudest 400 ms window (momentary loudness), which
is how loud it strikes the ear over the music. The gain is an amplitude
factor (20 log10 of it in dB); a pitch p plays the file p times faster, as
the sound engine's resampler does. The master gain (the player's volume)
scales every source alike and so drops out.

The make_sounds and make_music generators set their files' levels from the
targets below through the same measurement, so the table and the files
agree; this tool checks that they do.
"""

import functools
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from config import vehicles as config_vehicles  # noqa: E402

RATE = 44100

# The race loops' loudness in their files (LUFS). At the game's gain of 0.3
# this is the mix's reference: every other level below is relative to it.
# The music plays at 0.3 of the player's volume (0.8 by default), so a race
# is heard about 12 dB under its files: at -8.5 a recorded race measures
# about -20.5 LUFS integrated (RECORDED_LUFS), as loud as other games are
# played, and the files are mastered under a look-ahead limiter (limit) to
# hold that loudness below full scale.
MUSIC_FILE_LUFS = -8.5
RACE_GAIN = 0.3
MENU_GAIN = 0.35
# The menu tune plays at a higher gain: its file is quieter by as much, so
# the menu's clicks sit under it as the race's sit under the race music.
MENU_FILE_LUFS = MUSIC_FILE_LUFS + 20 * np.log10(RACE_GAIN / MENU_GAIN)

# ---------------------------------------------------------------- loudness


def _biquad_shelf(rate):
    g, q, fc = 3.999843853973347, 0.7071752369554196, 1681.974450955533
    a = 10 ** (g / 40)
    w0 = 2 * np.pi * fc / rate
    alpha = np.sin(w0) / (2 * q)
    c = np.cos(w0)
    b = [a * ((a + 1) + (a - 1) * c + 2 * np.sqrt(a) * alpha), -2 * a * ((a - 1) + (a + 1) * c),
         a * ((a + 1) + (a - 1) * c - 2 * np.sqrt(a) * alpha)]
    den = [(a + 1) - (a - 1) * c + 2 * np.sqrt(a) * alpha, 2 * ((a - 1) - (a + 1) * c),
           (a + 1) - (a - 1) * c - 2 * np.sqrt(a) * alpha]
    return b, den


def _biquad_highpass(rate):
    q, fc = 0.5003270373238773, 38.13547087602444
    w0 = 2 * np.pi * fc / rate
    alpha = np.sin(w0) / (2 * q)
    c = np.cos(w0)
    return [(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + alpha, -2 * c, 1 - alpha]


def _response(coeffs, n, rate):
    """The complex response of a biquad on the bins of an n-point real FFT."""
    b, a = coeffs
    z = np.exp(-1j * 2 * np.pi * np.fft.rfftfreq(n, 1 / rate) / rate)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


@functools.lru_cache(maxsize=4)
def _k_response(n, rate):
    """Both K-weighting filters' response on an n-point real FFT's bins:
    mastering measures one loop's loudness over and over at one size."""
    h = _response(_biquad_shelf(rate), n, rate) * _response(_biquad_highpass(rate), n, rate)
    h.flags.writeable = False
    return h


def k_weighted(x, rate=RATE, circular=False):
    """x (channels, samples) through the K-weighting, by the filters' exact
    response in the frequency domain (padded so the filters' ringing does
    not wrap, unless the sound is a loop, where it should)."""
    x = np.atleast_2d(x)
    n = x.shape[1] if circular else 1 << int(np.ceil(np.log2(x.shape[1] + rate // 2)))
    h = _k_response(n, rate)
    return np.fft.irfft(np.fft.rfft(x, n, axis=1) * h, n, axis=1)[:, :x.shape[1] + (0 if circular else rate // 2)]


def _block_powers(y, block, hop):
    """Mean square over each window of `block` samples, every `hop`, summed
    over the channels."""
    return _window_means(np.sum(y ** 2, axis=0), block, hop)


def _window_means(power, block, hop):
    c = np.concatenate([[0.0], np.cumsum(power)])
    starts = np.arange(0, max(1, len(power) - block + 1), hop)
    return (c[np.minimum(starts + block, len(power))] - c[starts]) / block


def lufs(p):
    return -0.691 + 10 * np.log10(np.maximum(p, 1e-20))


def momentary_max(x, rate=RATE):
    """The loudest 400 ms of a one-shot sound (silence around it)."""
    x = np.atleast_2d(x)
    pad = np.zeros((x.shape[0], int(0.4 * rate)))
    y = k_weighted(np.concatenate([pad, x, pad], axis=1), rate)
    return float(lufs(np.max(_block_powers(y, int(0.4 * rate), int(0.005 * rate)))))


def integrated_loop(x, rate=RATE):
    """Gated integrated loudness of a loop, measured round the loop: the
    filters start on the loop's own end and the windows that cross its end
    continue at its start."""
    return integrated_power(k_power(x, True, rate), rate)


def k_power(x, loop, rate=RATE):
    """The K-weighted power of x on each sample, summed over its channels,
    as the integrated loudness gates it: a loop's round the loop, its start
    again after its end for the windows that cross it; a one-shot's with
    the filters' ring-out after it."""
    x = np.atleast_2d(x)
    if not loop:
        return np.sum(k_weighted(x, rate) ** 2, axis=0)
    block, lead = int(0.4 * rate), int(0.5 * rate)
    while x.shape[1] < block + lead:
        x = np.concatenate([x, x], axis=1)
    y = k_weighted(np.concatenate([x[:, -lead:], x, x[:, :block - 1]], axis=1), rate)[:, lead:]
    return np.sum(y[:, :x.shape[1] + block - 1] ** 2, axis=0)


def integrated_power(power, rate=RATE):
    """Gated integrated loudness over k_power's power."""
    return gated(_window_means(power, int(0.4 * rate), int(0.1 * rate)))


def power_under(power, gain, loop):
    """k_power's power of a piece of len(gain) samples with the gain laid
    over it (a loop's power runs on past its end into its start again, a
    one-shot's into its ring-out, which keeps the gain at its end). The
    K-weighting of a piece under a gain that moves over milliseconds is
    nearly the K-weighted piece under that gain: a limiter's loudness so
    measured stands a few hundredths of a LU off the filtered one's."""
    n, over = len(gain), len(power) - len(gain)
    tail = gain[np.arange(over) % n] if loop else np.full(over, gain[-1])
    return power * np.concatenate([gain, tail]) ** 2


def gated(p):
    """The two gates of integrated loudness over block powers p: absolute
    at -70 LUFS, then 10 LU under the level of what passed the first."""
    p = p[lufs(p) > -70]
    if len(p) == 0:
        return -70.0
    rel = lufs(np.mean(p)) - 10
    return float(lufs(np.mean(p[lufs(p) > rel])))


def limit(x, ceiling, loop=False, attack=0.003, release=0.06, rate=RATE, heights=None):
    """x (channels, samples) under a look-ahead peak limiter: one gain for
    all channels that never lets a sample pass `ceiling`, falling over
    `attack` seconds before a peak (a straight ramp, so no sudden step) and
    recovering exponentially in dB with the `release` time constant after
    it. Where nothing passes the ceiling the gain is exactly 1. A loop is
    limited round the loop: the gain before its start is the one at its end.
    `heights`, where given, are x's block_heights (a caller that limits one
    piece at many gains finds them once)."""
    x = np.atleast_2d(np.asarray(x, dtype=float))
    if heights is None:
        heights = block_heights(x)
    gain = limiter_gain(heights, x.shape[1], ceiling, loop, attack, release, rate)
    return x.copy() if gain is None else x * gain


LIMIT_BLOCK = 32


def block_heights(x):
    """The peak of each LIMIT_BLOCK-sample block of x over its channels:
    the limiter's gain is worked out on these blocks."""
    x = np.atleast_2d(np.asarray(x, dtype=float))
    n = x.shape[1]
    blocks = -(-n // LIMIT_BLOCK)
    height = np.zeros(blocks * LIMIT_BLOCK)
    height[:n] = np.max(np.abs(x), axis=0)
    return height.reshape(blocks, LIMIT_BLOCK).max(axis=1)


def limiter_gain(heights, n, ceiling, loop=False, attack=0.003, release=0.06, rate=RATE):
    """The limiter's gain (limit) on each of n samples whose blocks peak at
    `heights`, or None where nothing passes the ceiling. A block holds the
    lowest gain its own and its neighbours' peaks need, so the gain laid
    between block centres still keeps every sample under the ceiling."""
    block = LIMIT_BLOCK
    blocks = len(heights)
    need = np.minimum(1.0, ceiling / np.maximum(heights, 1e-12))
    if not np.any(need < 1):
        return None
    edge = need[-1:] if loop else [1.0]
    start = need[:1] if loop else [1.0]
    need = np.minimum(need, np.minimum(np.concatenate([edge, need[:-1]]), np.concatenate([need[1:], start])))
    ahead = max(1, int(round(attack * rate / block)))
    # the lowest need over the attack ahead of each block
    padded = np.concatenate([need, need[np.arange(ahead) % blocks] if loop else np.ones(ahead)])
    held = np.lib.stride_tricks.sliding_window_view(padded, ahead + 1).min(axis=1)
    # the release, in dB: twice round a loop, so its start follows its end
    log_need = np.log(held).tolist()
    keep = float(np.exp(-block / (release * rate)))
    out = [0.0] * blocks
    level = min(log_need) if loop else 0.0
    for _ in range(2 if loop else 1):
        for i, v in enumerate(log_need):
            level = min(v, level * keep)
            out[i] = level
    gain = np.exp(np.array(out))
    # the attack: each block the mean of the gains over the attack before it
    # (before a one-shot's start, its first gain: it may start on a peak)
    padded = np.concatenate([gain[np.arange(-ahead, 0) % blocks] if loop else np.full(ahead, gain[0]), gain])
    gain = np.lib.stride_tricks.sliding_window_view(padded, ahead + 1).mean(axis=1)
    centres = (np.arange(blocks) + 0.5) * block
    if loop:
        centres = np.concatenate([[centres[-1] - blocks * block], centres, [centres[0] + blocks * block]])
        gain = np.concatenate([gain[-1:], gain, gain[:1]])
    return np.interp(np.arange(n), centres, gain)


def at_pitch(x, pitch):
    """The sound played `pitch` times faster (linear interpolation)."""
    if pitch == 1:
        return x
    x = np.atleast_2d(x)
    pos = np.arange(0, x.shape[1] - 1, pitch)
    i = pos.astype(int)
    f = pos - i
    return x[:, i] * (1 - f) + x[:, i + 1] * f


def at_pitch_loop(x, pitch):
    """A loop played `pitch` times faster, as many times as gives a whole
    number of output samples near the loop's length."""
    x = np.atleast_2d(x)
    n = x.shape[1]
    reps = 4
    tiled = np.tile(x, (1, reps + 1))
    out_len = int(reps * n / pitch)
    pos = np.arange(out_len) * pitch
    i = pos.astype(int)
    f = pos - i
    return tiled[:, i] * (1 - f) + tiled[:, i + 1] * f


def loudness(x, gain=1.0, pitch=1.0, loop=False):
    """The sound's loudness in the game (LUFS before the master gain)."""
    if loop:
        level = integrated_loop(at_pitch_loop(x, pitch) if pitch != 1 else x)
    else:
        level = momentary_max(at_pitch(x, pitch))
    return level + 20 * np.log10(gain)


# ---------------------------------------------------------------- the plays

# Every play call of a bundled sound, as the code makes it: (what, files,
# gain, pitch, loop, the music it plays over, band in dB against that
# music: low, high, or None where nothing bounds it). Gains and pitches
# from audio/, riding/, frontend/, game/ and Classes/ (the vehicle's from
# tools/config/vehicles.py with the options' default volume 0.8).
CRASHES = ["bikeCrash1.m4v", "bikeCrash3.m4v", "bikeCrash4.m4v", "bikeCrash5.m4v"]
CRIES = ["bear1.m4v", "bear2.m4v", "bear3.m4v"]
OUCHES = ["bearOuch1.m4v", "bearOuch2.m4v", "bearOuch3.m4v", "bearOuch4.m4v"]
GROOVES = ["Bongo Groove %02d.caf" % n for n in (2, 3, 4, 5)]
RACES = ["race%d.m4v" % n for n in range(1, 18)]

VOLUME = 0.8          # the options' default sound-effects volume

# The engine loop's pitches as the game plays it (riding/VehicleLayerSound.cpp
# over the vehicle's "sounds" in tools/config/vehicles.py): at the start, at
# idle (the idle's draw lifts it by 0 to 0.1), pulling away (no engine speed
# yet), at full throttle (on the ground at most 1.5) and in the air (the
# draw's step above that, at its highest).
_ENGINE = config_vehicles.VALUES["vehicle1"]["sounds"]
ENGINE_START = _ENGINE["startEnginePitch"]
ENGINE_IDLE = _ENGINE["enginePitch"] + 0.05
ENGINE_PULLING = _ENGINE["enginePitch"]
ENGINE_FULL = min(_ENGINE["enginePitch"] + _ENGINE["pitchRange"], 1.5)
ENGINE_AIRBORNE = ENGINE_FULL + 2 * _ENGINE["pitchStepWhenWheelOffGrond"]
# How far a crash with its cry must stand over the 3 s of engine and music
# before it, in a recorded race (dB).
CRASH_OVER_BEFORE = 4.0
# A recorded race with its music (record-race-mix.sh), as the player hears
# it at the options' default volume: its integrated loudness (LUFS) and the
# highest its samples, or the waveform between them (true peak, at four
# times the rate), may reach (dBFS).
RECORDED_LUFS = (-22.0, -18.0)
RECORDED_PEAK_DB = -1.0


def crash_gain(speed):
    """A crash's gain at the bike's speed (the larger of its velocity's two
    parts), as VehicleLayer::playCrashSound sets it: half for a topple,
    full from 2500 up. The rider's cry with it plays at the same gain, the
    ouch at a third of it to all of it."""
    return min(1.0, 0.5 + speed / 5000.0)


def rag_doll_gain(speed):
    """The thrown rider's cry when a limb strikes at `speed` (over 2000),
    as BearRagDoll::playCrashSoundWithVelocity sets it."""
    return min(1.0, max(0.05, speed / 15000.0))


# The crash speed the mix is set for: the median of the crashes heard in
# play, as tools/crash_speeds.py measures them: the random player's 52
# crashes over thirty half-hour runs lie at a median of 234 (quartiles 231
# and 246, all between 116 and 261: nearly all are topples, the bike
# pulled over from a standstill or a crawl); the autopilot rides every
# track in every style without one. A crash there plays at gain 0.55.
MEDIAN_CRASH_SPEED = 234.0
CRASH_GAIN = crash_gain(MEDIAN_CRASH_SPEED)
CRASH_CEILING = crash_gain(1e9)
# The loudest moment the game can make (ceiling_peak: a crash at 2500 and
# up, with the cry and the ouch at full gain over the engine at full
# throttle, at the player's full volume) passes full scale since the mix
# was raised to be heard as loud as other games, and a hard crash in play
# (at 1,100 to 1,500, gain 0.72 to 0.8) passes the ceiling of
# RECORDED_PEAK_DB at the options' volume. Neither is heard so: what the
# player hears passes the game's own output limiter (host/OutputLimiter.h),
# which holds every sample under the ceiling and leaves alone what stays
# under it, as every topple does (record-race-mix.sh records both). The
# ceiling here is held 7 dB over full scale (about as much as the limiter
# should ever take: every effect's peak stands at -1 dBFS, as high as its
# level lets it, and a crash, a cry and an ouch meet there at 6.4 dB over),
# so that a sound whose peaks grow past what its level needs fails here.
CEILING_PEAK = 10 ** (7 / 20)
DOLL_FLOOR = rag_doll_gain(2000.0)
DOLL_CEILING = rag_doll_gain(1e9)

PLAYS = [
    # music
    ("race music", RACES, RACE_GAIN, 1.0, True, "race", (-1.0, 1.0)),
    ("main-menu music", ["menuAudio.m4v"], MENU_GAIN, 1.0, False, "race", (-1.0, 1.0)),
    ("tutorial music (hand drums)", GROOVES, 1.0, 1.0, False, "race", (-3.0, 6.0)),
    # the start lights
    ("start light, red and yellow", ["C5.m4v"], 1.0, 1.0, False, "race", (-3.0, 6.0)),
    ("start light, green (go)", ["C5.m4v"], 1.0, 2.0, False, "race", (-3.0, 6.0)),
    ("time-out drum roll", ["Bongo Groove 02.caf", "Bongo Groove 03.caf"], 0.2, 1.0, False, "race",
     (-14.0, 6.0)),
    # the engine
    ("engine at the start", ["motor1.m4v"], 0.4, ENGINE_START, True, "race", (-9.0, -3.0)),
    ("engine idling", ["motor1.m4v"], VOLUME * 0.4, ENGINE_IDLE, True, "race", (-9.0, -3.0)),
    ("engine pulling away", ["motor1.m4v"], 0.8, ENGINE_PULLING, True, "race", (-6.0, 2.0)),
    ("engine at full throttle", ["motor1.m4v"], min(0.8 + 0.5 * VOLUME, 1.0), ENGINE_FULL, True, "race", (-3.0, 3.0)),
    ("engine airborne", ["motor1.m4v"], min(0.8 + 0.5 * VOLUME, 1.0), ENGINE_AIRBORNE, True, "race", (-3.0, 4.0)),
    # a crash and the rider with it
    # (every gain range at both its ends, and where most crashes fall)
    ("crash, a topple (speed 0)", CRASHES, crash_gain(0), 1.0, False, "race", (2.0, 11.0)),
    ("crash at the median speed", CRASHES, CRASH_GAIN, 1.0, False, "race", (5.0, 11.0)),
    ("crash at the ceiling (2500 up)", CRASHES, CRASH_CEILING, 1.0, False, "race", (5.0, 12.0)),
    ("cry with a topple", CRIES, crash_gain(0), 1.0, False, "race", (-3.0, 8.0)),
    ("cry with a crash at the median", CRIES, CRASH_GAIN, 1.0, False, "race", (-3.0, 8.0)),
    ("cry at the ceiling (crash, doll)", CRIES, CRASH_CEILING, 1.0, False, "race", (-3.0, 9.0)),
    ("ouch at the ceiling, loudest draw", OUCHES, CRASH_CEILING, 1.0, False, "race", (-6.0, 8.0)),
    ("ouch with a topple, softest draw", OUCHES, crash_gain(0) / 3, 1.0, False, "race", (-18.0, 2.0)),
    ("doll's cry at its floor (2000)", CRIES, DOLL_FLOOR, 1.0, False, "race", (-20.0, 2.0)),
    ("doll's ouch at its floor, softest", OUCHES, DOLL_FLOOR / 3, 1.0, False, "race", (-30.0, -4.0)),
    ("rag doll hits the ground", ["impact.m4v"], 1.0, 1.0, False, "race", (-6.0, 6.0)),
    ("cannon", ["CannonFire_S08WA.101.caf"], 1.0, 1.0, False, "race", (-6.0, 6.0)),
    ("chime notes (nothing plays them)", ["C5.caf", "E5.caf", "G5.caf"], 1.0, 1.0, False, "race", (-6.0, 6.0)),
    # buttons over the menu music and over the race music (pause menu,
    # the track builder)
    ("button press, menu", ["buttonPress1.m4v"], 0.1, 1.0, False, "menu", (-12.0, -3.0)),
    ("button release, menu", ["buttonPress2.m4v"], 0.1, 1.0, False, "menu", (-12.0, -3.0)),
    ("location panel", ["start.m4v"], 0.5, 2.0, False, "menu", (-12.0, -3.0)),
    ("button press, race", ["buttonPress1.m4v"], 0.1, 1.0, False, "race", (-12.0, -3.0)),
    ("button release, race", ["buttonPress2.m4v"], 0.1, 1.0, False, "race", (-12.0, -3.0)),
    ("builder: up", ["clack.m4v"], 0.2, 1.0, False, "race", (-12.0, -3.0)),
    ("builder: hill up", ["clickClack.m4v"], 0.1, 1.0, False, "race", (-12.0, -3.0)),
    ("builder: cannot build", ["cannotBuild.m4v"], 0.3, 1.0, False, "race", (-9.0, 0.0)),
]

# Where each effect's level is set (make_sounds): the play it is levelled
# by and the level it aims at there, in dB against the race music. The
# other plays of the same file follow from the gains.
TARGETS = {
    "C5.m4v": (1.0, 1.0, 2.0),
    "motor1.m4v": (VOLUME * 0.4, ENGINE_IDLE, -8.0),
    # the crashes and the cries as loud as the ceiling's bands allow: a
    # crash at the median (a topple, gain 0.55) with its cry must still
    # stand CRASH_OVER_BEFORE over the music and the engine at full throttle
    "bikeCrash1.m4v": (CRASH_CEILING, 1.0, 11.9),
    "bikeCrash3.m4v": (CRASH_CEILING, 1.0, 11.9),
    "bikeCrash4.m4v": (CRASH_CEILING, 1.0, 11.9),
    "bikeCrash5.m4v": (CRASH_CEILING, 1.0, 11.9),
    "bear1.m4v": (CRASH_CEILING, 1.0, 8.5),
    "bear2.m4v": (CRASH_CEILING, 1.0, 8.5),
    "bear3.m4v": (CRASH_CEILING, 1.0, 8.5),
    "bearOuch1.m4v": (CRASH_CEILING, 1.0, 5.0),
    "bearOuch2.m4v": (CRASH_CEILING, 1.0, 5.0),
    "bearOuch3.m4v": (CRASH_CEILING, 1.0, 5.0),
    "bearOuch4.m4v": (CRASH_CEILING, 1.0, 5.0),
    "impact.m4v": (1.0, 1.0, 0.0),
    "CannonFire_S08WA.101.caf": (1.0, 1.0, 2.0),
    "C5.caf": (1.0, 1.0, 0.0),
    "E5.caf": (1.0, 1.0, 0.0),
    "G5.caf": (1.0, 1.0, 0.0),
    # the ticks a dB under where they stood before the mix was raised: at
    # a tenth or a fifth of the player's volume they must be near full
    # scale in their files for their level, and the dB is a dB more of
    # their attack kept over their ring (make_sounds.level)
    "buttonPress1.m4v": (0.1, 1.0, -11.5),
    "buttonPress2.m4v": (0.1, 1.0, -11.5),
    "start.m4v": (0.5, 2.0, -6.5),
    "clack.m4v": (0.2, 1.0, -10.0),
    "clickClack.m4v": (0.1, 1.0, -11.0),
    "cannotBuild.m4v": (0.3, 1.0, -4.5),
}
LOOPED = {"motor1.m4v"}

# The hand-drum grooves serve as the tutorial's music at gain 1 and as the
# time-out's drum roll at 0.2: they are levelled for the first (make_music).
GROOVE_LEVEL = 3.0


def race_reference():
    return MUSIC_FILE_LUFS + 20 * np.log10(RACE_GAIN)


def file_gain_for(name, x):
    """The factor that brings effect x (mono samples) to its target level."""
    gain, pitch, level = TARGETS[name]
    have = loudness(x, gain, pitch, loop=name in LOOPED)
    return 10 ** ((race_reference() + level - have) / 20)


# ---------------------------------------------------------------- the table

def decode(path):
    """Samples (channels, n) as floats, from a WAV or Ogg file whatever its
    name says."""
    with open(path, "rb") as f:
        head = f.read(64)
    if head[:4] == b"OggS":
        # the Vorbis identification packet: its channel count follows the
        # packet type, "vorbis" and the version, after the page's segment table
        kind, channels = "ogg", head[27 + head[26] + 11]
    else:
        kind, channels = "wav", int.from_bytes(head[22:24], "little")
    raw = subprocess.run(["sox", "-t", kind, path, "-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(RATE),
                          "-"], check=True, capture_output=True).stdout
    x = np.frombuffer(raw, dtype="<f4").astype(float)
    return x.reshape(-1, channels).T


def table(folder):
    cache = {}

    def level(name, gain, pitch, loop):
        if name not in cache:
            cache[name] = decode(os.path.join(folder, name))
        return loudness(cache[name], gain, pitch, loop)

    rows, failures = [], []
    races = [level(n, RACE_GAIN, 1.0, True) for n in RACES]
    refs = {"race": float(np.median(races))}
    cache["menuAudio.m4v"] = decode(os.path.join(folder, "menuAudio.m4v"))
    # the menu music has an ending and no loop: its integrated loudness is
    # its level under the clicks
    refs["menu"] = integrated_once(cache["menuAudio.m4v"]) + 20 * np.log10(MENU_GAIN)
    for what, names, gain, pitch, loop, over, band in PLAYS:
        for name in names:
            if name.startswith("race"):
                value = races[RACES.index(name)]
            elif name == "menuAudio.m4v":
                value = refs["menu"]
            else:
                value = level(name, gain, pitch, loop)
            rel = value - refs[over]
            ok = band is None or band[0] <= rel <= band[1]
            rows.append((what, name, gain, pitch, over, value, rel, band, ok))
            if not ok:
                failures.append("%s (%s) at %+.1f dB, outside %+.0f..%+.0f" % (what, name, rel, band[0], band[1]))
    # the crash is never quieter than the cry that goes with it
    crash = min(level(n, CRASH_GAIN, 1.0, False) for n in CRASHES)
    cry = max(level(n, CRASH_GAIN, 1.0, False) for n in CRIES)
    if crash < cry:
        failures.append("the quietest crash (%.1f LUFS) is quieter than the loudest cry (%.1f LUFS)" % (crash, cry))
    # a crash at the median speed stands out of the race: the quietest
    # crash with the quietest cry, over the music, against the music with
    # the engine at full throttle (what the 3 s before a crash hold)
    for n in CRASHES + CRIES + ["motor1.m4v"]:
        if n not in cache:
            cache[n] = decode(os.path.join(folder, n))
    engine = level("motor1.m4v", min(0.8 + 0.5 * VOLUME, 1.0), ENGINE_FULL, True)
    before = 10 * np.log10(10 ** (refs["race"] / 10) + 10 ** (engine / 10))
    standout = min(momentary_max(_together([cache[c] * CRASH_GAIN, cache[v] * CRASH_GAIN])) for c in CRASHES
                   for v in CRIES)
    standout = 10 * np.log10(10 ** (standout / 10) + 10 ** (refs["race"] / 10)) - before
    if standout < CRASH_OVER_BEFORE:
        failures.append("a crash at the median speed stands %+.1f dB over the race before it (at least %+.0f)"
                        % (standout, CRASH_OVER_BEFORE))
    peak = ceiling_peak(folder, cache)
    if peak >= CEILING_PEAK:
        failures.append("at the ceiling the mix peaks at %.2f of full scale (under %.2f)" % (peak, CEILING_PEAK))
    lines = ["%-34s %-26s %5s %5s  %-5s %7s %7s  %s" % ("play", "file", "gain", "pitch", "over", "LUFS", "dB", "band")]
    for what, name, gain, pitch, over, value, rel, band, ok in rows:
        lines.append("%-34s %-26s %5.2f %5.2f  %-5s %7.1f %+7.1f  %s%s" % (
            what, name, gain, pitch, over, value, rel, "%+.0f..%+.0f" % band if band else "-",
            "" if ok else "  OUT"))
    lines.append("reference: race music %.1f LUFS in the game (median of the 17 loops at gain %.2f); "
                 "menu music %.1f LUFS at gain %.2f" % (refs["race"], RACE_GAIN, refs["menu"], MENU_GAIN))
    lines.append("quietest crash %.1f LUFS, loudest cry %.1f LUFS at the same gain" % (crash, cry))
    lines.append("a crash at the median speed (%.0f, gain %.2f) with its cry stands %+.1f dB over the music with "
                 "the engine at full throttle (at least %+.0f)" % (MEDIAN_CRASH_SPEED, CRASH_GAIN, standout,
                                                                   CRASH_OVER_BEFORE))
    lines.append("at the ceiling (crash, cry and ouch at gain 1, the engine at full throttle, the loudest race "
                 "music, the player's volume at full) the mix peaks at %.2f of full scale (under %.2f)"
                 % (peak, CEILING_PEAK))
    return lines, failures


def _together(sounds):
    """Sounds started at one moment, summed (each padded to the longest)."""
    n = max(np.atleast_2d(x).shape[1] for x in sounds)
    out = np.zeros((1, n))
    for x in sounds:
        x = np.atleast_2d(x).mean(axis=0)
        out[0, :len(x)] += x
    return out


def ceiling_peak(folder, cache):
    """The highest sample of the loudest moment the game can make: the crash,
    the cry and the ouch with the highest peaks, started together at gain 1
    over the engine at full throttle and the loudest race loop, at the
    player's full volume. A mono source reaches each side of the stereo
    output at 1/sqrt(2) (the sound library's centre pan); the crash is laid
    at many moments of the loop's loudest passage."""
    def loudest_peak(names):
        for n in names:
            if n not in cache:
                cache[n] = decode(os.path.join(folder, n))
        return max(names, key=lambda n: float(np.max(np.abs(cache[n]))))

    hit = _together([cache[loudest_peak(CRASHES)], cache[loudest_peak(CRIES)], cache[loudest_peak(OUCHES)]])[0]
    engine = at_pitch_loop(cache["motor1.m4v"], ENGINE_FULL)[0] * min(0.8 + 0.5 * VOLUME, 1.0)
    mono = (hit + np.resize(engine, len(hit))) / np.sqrt(2)
    worst = 0.0
    music = cache[loudest_peak(RACES)] * RACE_GAIN
    centre = int(np.argmax(np.max(np.abs(music), axis=0)))
    for shift in range(-len(hit), 1, max(1, len(hit) // 40)):
        s = max(0, centre + shift)
        part = music[:, s:s + len(hit)]
        worst = max(worst, float(np.max(np.abs(part + mono[:part.shape[1]]))))
    return worst


def integrated_once(x):
    """Gated integrated loudness of a piece that plays once."""
    return integrated_power(k_power(x, False))


def spectrograms(folder, out):
    """A spectrogram of every sound in the bundle, one picture each, named
    after the sound (a long piece shown whole, a short one stretched)."""
    os.makedirs(out, exist_ok=True)
    names = sorted({n for play in PLAYS for n in play[1]})
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            kind = "ogg" if f.read(4) == b"OggS" else "wav"
        subprocess.run(["sox", "-t", kind, path, "-n", "remix", "-", "spectrogram", "-x", "900", "-y", "257", "-z",
                        "90", "-t", name, "-o", os.path.join(out, os.path.splitext(name)[0] + ".png")], check=True)


def momentary_curve(x, hop=0.05):
    """Momentary loudness (400 ms windows) every `hop` seconds, as powers."""
    return _block_powers(k_weighted(np.atleast_2d(x)), int(0.4 * RATE), int(hop * RATE))


def recorded(folder, with_music, without_music, hard=None):
    """Measures two recordings of the same scripted race (record-race-mix.sh),
    one with the race music and one without, against the table: the engine
    idling, the start lights, the engine at full throttle and the crash,
    each against the music's level found from the pair; and the peaks of
    the recording of a hard crash, where given, against the ceiling."""
    hop = 0.05
    raw = [decode(p) for p in (with_music, without_music)]
    a, b = (momentary_curve(x, hop) for x in raw)

    def beeps(p):
        """The start lights: the four loudest short peaks in the first 8 s
        of the race (from when the sound stays on: the engine's start),
        each at least 0.6 s from the others, in time order."""
        on = lufs(p) > -50
        run = int(3 / hop)
        start = next(i for i in range(len(p) - run) if on[i:i + run].all())
        found = []
        for i in start + np.argsort(p[start:start + int(8 / hop)])[::-1]:
            if all(abs(i - j) > 0.6 / hop for j in found):
                found.append(int(i))
            if len(found) == 4:
                break
        return sorted(found)

    bb = beeps(b)
    # the music: the last 65 s of the run with it, after the crash, when the
    # engine is off (a whole loop, gated as the table's reference is)
    music = gated(a[-int(66 / hop):-int(1 / hop)])
    # the engine idling alone: the second before the first light
    pre_b = float(np.median(b[bb[0] - int(1.0 / hop):bb[0] - int(0.4 / hop)]))
    # after the green light: the loudest 3 s (full throttle) and the
    # loudest moment (the crash with the cry)
    ride = b[bb[3] + int(0.5 / hop):]
    # the throttle: the loudest second before the crash's first 0.2 s
    hit = int(np.argmax(ride))
    run = int(1 / hop)
    throttle = lufs(float(np.max(np.convolve(ride[:max(run, hit - int(0.2 / hop))], np.ones(run) / run,
                                             mode="valid"))))
    crash = lufs(float(ride[hit]))
    ref = race_reference()
    motor = decode(os.path.join(folder, "motor1.m4v"))
    beep = decode(os.path.join(folder, "C5.m4v"))
    want = {"engine idling": loudness(motor, VOLUME * 0.4, ENGINE_IDLE, True) - ref,
            "start light, red and yellow": loudness(beep, 1.0, 1.0) - ref,
            "start light, green (go)": loudness(beep, 1.0, 2.0) - ref,
            "engine at full throttle": loudness(motor, 1.0, ENGINE_FULL, True) - ref}
    lines = ["recorded race: the music at %.1f LUFS (with the player's volume)" % music,
             "%-34s %9s %9s" % ("sound", "recorded", "table")]
    lines.append("%-34s %+9.1f %+9.1f" % ("engine idling", lufs(pre_b) - music, want["engine idling"]))
    for k, name in ((0, "start light, red and yellow"), (3, "start light, green (go)")):
        beep = lufs(max(float(b[bb[k]]) - pre_b, 1e-20))   # the engine under it taken away
        lines.append("%-34s %+9.1f %+9.1f" % (name, beep - music, want[name]))
    lines.append("%-34s %+9.1f %+9.1f" % ("engine at full throttle", throttle - music, want["engine at full throttle"]))
    lines.append("%-34s %+9.1f %9s" % ("crash with cry (at the ride's speed)", crash - music, "<= +12"))
    # the crash as the player hears it: the loudest moment of the run with
    # the music, after the green light, over the 3 s of engine and music
    # before it (their mean power)
    ride_a = a[bb[3] + int(0.5 / hop):]
    at = int(np.argmax(ride_a))
    before = ride_a[max(0, at - int(3.4 / hop)):max(1, at - int(0.4 / hop))]
    over = lufs(float(ride_a[at])) - lufs(float(np.mean(before)))
    lines.append("%-34s %+9.1f %9s" % ("crash with cry over the 3 s before", over, ">= +%.0f" % CRASH_OVER_BEFORE))
    # the writer keeps floating-point samples: one near full scale would
    # clip on a device, or in the codec of whoever passes the sound on
    peak = max(db(np.max(np.abs(x))) for x in raw)
    true = max(true_peak_db(x) for x in raw)
    lines.append("%-34s %9.1f %9s" % ("sample peak (dBFS)", peak, "< %+.0f" % RECORDED_PEAK_DB))
    lines.append("%-34s %9.1f %9s" % ("true peak (dBFS)", true, "< %+.0f" % RECORDED_PEAK_DB))
    if hard:
        x = decode(hard)
        hard_peak, hard_true = db(np.max(np.abs(x))), true_peak_db(x)
        lines.append("%-34s %9.1f %9s" % ("hard crash: sample peak (dBFS)", hard_peak, "< %+.0f" % RECORDED_PEAK_DB))
        lines.append("%-34s %9.1f %9s" % ("hard crash: true peak (dBFS)", hard_true, "< %+.0f" % RECORDED_PEAK_DB))
        peak, true = max(peak, hard_peak), max(true, hard_true)
    # the race as a whole, with its music: how loud the game plays
    level = integrated_once(raw[0])
    lines.append("%-34s %9.1f %9s" % ("integrated loudness (LUFS)", level, "%+.0f..%+.0f" % RECORDED_LUFS))
    lines.append("%-34s %9.1f %9s" % ("  the run without the music", integrated_once(raw[1]), "-"))
    ok = over >= CRASH_OVER_BEFORE and max(peak, true) < RECORDED_PEAK_DB and \
        RECORDED_LUFS[0] <= level <= RECORDED_LUFS[1]
    return lines, ok


def db(v):
    return 20 * np.log10(max(float(v), 1e-12))


def true_peak_db(x, over=4):
    """The highest point of the waveform between the samples too (dBFS),
    found at `over` times the rate by band-limited interpolation, a few
    seconds at a time, each piece with 2048 samples on either side that
    fade out (so the piece's ends do not ring into what is measured)."""
    x = np.atleast_2d(x)
    hop, edge, top = 4 * RATE, 2048, 0.0
    fade = 0.5 - 0.5 * np.cos(np.pi * np.arange(edge) / edge)
    for s in range(0, x.shape[1], hop):
        a, e = max(0, s - edge), min(x.shape[1], s + hop)
        b = min(x.shape[1], e + edge)
        window = np.ones(b - a)
        window[:s - a] = fade[edge - (s - a):]
        window[window.size - (b - e):] = fade[::-1][:b - e]
        y = np.fft.irfft(np.fft.rfft(x[:, a:b] * window, axis=1), (b - a) * over, axis=1) * over
        top = max(top, float(np.max(np.abs(y[:, (s - a) * over:(e - a) * over]))))
    return db(top)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        raise SystemExit(__doc__)
    if "--recorded" in args:
        i = args.index("--recorded")
        hard = args[i + 3] if len(args) > i + 3 and not args[i + 3].startswith("-") else None
        lines, ok = recorded(args[0], args[i + 1], args[i + 2], hard)
        print("\n".join(lines))
        sys.exit(0 if ok else 1)
    lines, failures = table(args[0])
    text = "\n".join(lines + ["FAIL  " + f for f in failures]) + "\n"
    if "--out" in args:
        path = args[args.index("--out") + 1]
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    if "--spectrograms" in args:
        spectrograms(args[0], args[args.index("--spectrograms") + 1])
    sys.stdout.write(text)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
