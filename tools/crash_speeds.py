#!/usr/bin/env python3
"""The speeds at which the bike crashes in play, for the mix (make_mix.py's
MEDIAN_CRASH_SPEED, the crash scripted in record-race-mix.sh).

    tools/crash_speeds.py SKARVEL [--ride SKARVEL_RIDE] [--seeds 1-24]
                          [--seconds 1800] [--jobs 3] [--logs DIR]

Every crash the game sounds writes "vehicle: crash at speed S, gain G"
(VehicleLayer::playCrashSound; S is the larger of the bike's two velocity
parts, from which the crash's gain is set). Two kinds of rider are run
headless on game time (SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy):

- the random player: SKARVEL (a release build) runs `random-input SECONDS
  SEED` from launch for every seed, each game in a documents folder of its
  own (it races, builds tracks, pauses, and now and then lets the autopilot
  ride for a while);
- the autopilot: SKARVEL_RIDE (skarvel-ride, beside SKARVEL in tools/ by
  default) rides all thirty shipped tracks in each of its styles (steady,
  fast, late) at 60 and 30 frames a second.

It prints the crashes counted per rider, every speed, and the median and
quartiles over all of them; the logs stay in DIR (a temporary folder by
default). Exits 1 when no crash was heard at all. Takes about 40 s of wall
time per 1800 s run of the random player on a busy 8-core machine, JOBS
at a time.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CRASH = re.compile(r"^vehicle: crash at speed (\d+(?:\.\d+)?), gain (\d+(?:\.\d+)?)$")
ENV = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")


def seeds(text):
    """'1-24' or '3,5,9' to a list of whole numbers."""
    out = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        out.extend(range(int(low), int(high or low) + 1))
    return out


def crashes(log):
    with open(log, errors="replace") as f:
        return [float(m.group(1)) for m in map(CRASH.match, f.read().splitlines()) if m]


def random_player(skarvel, seed, seconds, logs):
    folder = os.path.join(logs, "random-%d" % seed)
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "random.script")
    with open(script, "w") as f:
        f.write("random-input %d %d\nquit 0\n" % (seconds, seed))
    log = os.path.join(folder, "game.log")
    with open(log, "w") as out:
        status = subprocess.call([skarvel, "--headless", "--draw-every", "4", "--documents",
                                  os.path.join(folder, "docs"), "--script", script],
                                 stdout=out, stderr=subprocess.STDOUT, env=ENV)
    return "random player, seed %d" % seed, status, crashes(log)


def autopilot(ride, style, fps, logs):
    log = os.path.join(logs, "ride-%s-%d.log" % (style, fps))
    with tempfile.TemporaryDirectory() as docs, open(log, "w") as out:
        # the exit status says whether every track was finished, which is
        # not asked here
        subprocess.call([ride, "--all", "--style", style, "--fps", str(fps), "--documents", docs],
                        stdout=out, stderr=subprocess.STDOUT, env=ENV)
    return "autopilot %s at %d fps" % (style, fps), 0, crashes(log)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("skarvel")
    p.add_argument("--ride")
    p.add_argument("--seeds", default="1-24", type=seeds)
    p.add_argument("--seconds", default=1800, type=int)
    p.add_argument("--jobs", default=3, type=int)
    p.add_argument("--logs")
    a = p.parse_args()
    ride = a.ride or os.path.join(os.path.dirname(os.path.abspath(a.skarvel)), "tools", "skarvel-ride")
    logs = a.logs or tempfile.mkdtemp(prefix="crash-speeds-")
    os.makedirs(logs, exist_ok=True)

    with ThreadPoolExecutor(a.jobs) as pool:
        runs = [pool.submit(autopilot, ride, style, fps, logs) for style in ("steady", "fast", "late")
                for fps in (60, 30)]
        runs += [pool.submit(random_player, a.skarvel, seed, a.seconds, logs) for seed in a.seeds]
        results = [r.result() for r in runs]

    speeds = []
    for who, status, found in results:
        note = "" if status == 0 else " (the game ended with status %d)" % status
        print("%-32s %3d crashes%s%s" % (who, len(found), ": " if found else "", " ".join("%.0f" % s for s in found)
                                         + note))
        speeds += found
    print("logs in %s" % logs)
    if not speeds:
        print("no crash was heard")
        return 1
    speeds.sort()
    q = statistics.quantiles(speeds, n=4) if len(speeds) > 1 else [speeds[0]] * 3
    print("%d crashes: median speed %.0f (quartiles %.0f and %.0f, lowest %.0f, highest %.0f)"
          % (len(speeds), statistics.median(speeds), q[0], q[2], speeds[0], speeds[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
