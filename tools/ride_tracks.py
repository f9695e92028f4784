#!/usr/bin/python3
"""The shipped tracks as the game rides them: ride figures, the difficulty
score made from them, and a plot of each track's profile.

    tools/ride_tracks.py ride SKARVEL_RIDE [--jobs N]
        rides the thirty tracks of assets/ with the game's own code in the
        steady, fast and late autopilot styles at 60 frames a second (N
        processes at a time, 4 by default) and writes the table of figures,
        tools/tracks/figures/rides.txt
    tools/ride_tracks.py check [--assets DIR]
        fails unless the stored table is of the tracks in assets/ (each
        track's digest), the steady and fast styles finish every track, and
        the scores climb the ramp: up within each location, and each
        location's first track and average above the one before's; and
        the generator's estimate of each race is the game's within 15 %
    tools/ride_tracks.py compare REPORT
        fails unless the ride tool's report (steady style, 60 frames a
        second) matches the stored figures of the tracks it names
    tools/ride_tracks.py plot
        draws tools/tracks/figures/T_L.png, each track's profile with its
        signs, gaps and figures

The difficulty score of a track (higher is harder), from its figures:

    score = steady time / 10 s            how long the race holds the player
          + fast air time / 2 s           how much of a fast run is flight
          + late style's lean corrections / 4
          + largest spin of the fast run / 2 rad/s
          + 4 x falls (runs of the three styles that crash)

The late style leans only once the bike is well off the slope, as a
beginner does: its corrections are the leans a track asks for, and its
falls what it punishes.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import make_tracks  # noqa: E402

FIGURES = os.path.join(HERE, "tracks", "figures")
TABLE = os.path.join(FIGURES, "rides.txt")
STYLES = ("steady", "fast", "late")
FPS = 60
LOCATIONS = ("Green Hills", "Red Canyon", "Snow Peak")
# The first track teaches: a short race (seconds, steady style) that asks
# for at least one lean.
FIRST_TRACK_TIME = (30.0, 45.0)
# Every race, steady style.
RACE_TIME = (30.0, 120.0)
# A fresh ride matches the stored one within this share of its time (the
# sanitizer build may round differently from the release build).
TIME_TOLERANCE = 0.02

LINE = re.compile(r"^(\d_\d): (finished in|crashed after|did not finish in) ([0-9.]+) s race time, (\d+) frames at "
                  r"[0-9.]+ fps, largest spin ([0-9.]+) rad/s, (\d+) frames \(([0-9.]+) s\) with both wheels in the "
                  r"air, (\d+) rider contacts, (\d+) lean corrections")


def parse_report(text):
    """{track: figures} of the ride tool's report lines."""
    out = {}
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            out[m.group(1)] = {"outcome": {"finished in": "finished", "crashed after": "fell"}.get(m.group(2), "stuck"),
                               "time": float(m.group(3)), "spin": float(m.group(5)), "air": float(m.group(7)),
                               "contacts": int(m.group(8)), "corrections": int(m.group(9))}
    return out


def digest(assets, name):
    # The far pictures and their tints (the "bgImage" lines) and the signs
    # stand where the bike touches nothing: a new backdrop or a sign moved
    # keeps the figures.
    with open(os.path.join(assets, name), "rb") as f:
        ride = b"".join(line for line in f if not line.startswith((b"bgImage", b"sign,")))
    return hashlib.sha1(ride).hexdigest()[:12]


def track_title(name):
    """The name in the source's first comment line, as "First Ride"."""
    with open(os.path.join(make_tracks.SOURCES, name + ".txt"), encoding="ascii") as f:
        m = re.search(r'"([^"]+)"', f.readline())
    return m.group(1) if m else name


def score(row):
    falls = sum(row[s]["outcome"] != "finished" for s in STYLES)
    return (row["steady"]["time"] / 10 + row["fast"]["air"] / 2 + row["late"]["corrections"] / 4 +
            row["fast"]["spin"] / 2 + 4 * falls)


# ---------------------------------------------------------------- riding

def ride_all(tool, jobs, assets):
    names = make_tracks.track_names()
    # One process a ride: a race ridden after another in the same process
    # can come out differently (what the first leaves behind), and the
    # figures must be those of a fresh game.
    work = [(style, name) for name in names for style in STYLES]

    def run(job):
        style, track = job
        with tempfile.TemporaryDirectory() as docs:
            report = os.path.join(docs, "report")
            cmd = [tool, "--bundle", assets, "--documents", docs, "--fps", str(FPS), "--style", style,
                   "--report", report, "--track", track]
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
            p = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if p.returncode > 1 or not os.path.exists(report):
                raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr[-2000:]))
            with open(report) as f:
                return style, parse_report(f.read())

    rows = {n: {} for n in names}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for style, figures in pool.map(run, work):
            for name, f in figures.items():
                rows[name][style] = f
    return rows


def write_table(rows, assets):
    out = ["# Ride figures of the shipped tracks: the game's own code rides each at %d frames a second in three "
           "autopilot" % FPS,
           "# styles (tools/ride_tracks.py ride). time: race clock, s; air: both wheels off the ground, s; spin: "
           "largest,",
           "# rad/s; lean: lean corrections; result: finished, fell (crashed) or stuck. score: tools/ride_tracks.py.",
           "#",
           "# %-4s %-18s %-32s %-32s %-32s %6s  %s" % ("", "", "steady", "fast", "late", "", ""),
           "# %-4s %-18s %s %s %s %6s  %s" % ("", "", *(["time   air spin lean result   "] * 3), "score", "digest")]
    for name, row in rows.items():
        cells = []
        for s in STYLES:
            f = row[s]
            cells.append("%6.2f %5.2f %4.1f %4d %-8s" % (f["time"], f["air"], f["spin"], f["corrections"],
                                                           f["outcome"]))
        out.append("%-6s %-18s %s %6.2f  %s" % (name, track_title(name)[:18], " ".join(cells), score(row),
                                                 digest(assets, name)))
    os.makedirs(FIGURES, exist_ok=True)
    with open(TABLE, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def read_table(path=TABLE):
    rows, digests = {}, {}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            name, rest = fields[0], fields[1:]
            # the title may hold blanks: the figures are the last 5 x 3 + 2 fields
            nums = rest[-17:]
            row = {}
            for i, s in enumerate(STYLES):
                t, a, sp, c, o = nums[5 * i:5 * i + 5]
                row[s] = {"time": float(t), "air": float(a), "spin": float(sp), "corrections": int(c), "outcome": o}
            rows[name] = row
            digests[name] = nums[16]
    return rows, digests


# ---------------------------------------------------------------- the ramp

def ramp_problems(rows):
    """What breaks the ramp: a missing track, a steady or fast run that does
    not finish, a race time out of range, a score that does not climb."""
    problems = []
    names = make_tracks.track_names()
    missing = [n for n in names if n not in rows]
    if missing:
        return ["no figures for %s" % ", ".join(missing)]
    for n in names:
        for s in ("steady", "fast"):
            if rows[n][s]["outcome"] != "finished":
                problems.append("%s: the %s autopilot does not finish (%s)" % (n, s, rows[n][s]["outcome"]))
        t = rows[n]["steady"]["time"]
        if not RACE_TIME[0] <= t <= RACE_TIME[1]:
            problems.append("%s: the steady race takes %.1f s, outside %g-%g s" % (n, t, *RACE_TIME))
    first = rows["0_0"]
    if not FIRST_TRACK_TIME[0] <= first["steady"]["time"] <= FIRST_TRACK_TIME[1]:
        problems.append("0_0: the first track takes %.1f s, outside %g-%g s" % (first["steady"]["time"],
                                                                                *FIRST_TRACK_TIME))
    if first["late"]["corrections"] < 1:
        problems.append("0_0: the first track never asks for a lean")
    scores = {n: score(rows[n]) for n in names}
    for t in range(3):
        for level in range(1, 10):
            a, b = "%d_%d" % (t, level - 1), "%d_%d" % (t, level)
            if scores[b] <= scores[a]:
                problems.append("%s scores %.2f, not above %s's %.2f" % (b, scores[b], a, scores[a]))
        if t:
            a, b = "%d_0" % (t - 1), "%d_0" % t
            if scores[b] <= scores[a]:
                problems.append("%s scores %.2f, not above %s's %.2f (%s after %s)" % (
                    b, scores[b], a, scores[a], LOCATIONS[t], LOCATIONS[t - 1]))
            mean = [sum(scores["%d_%d" % (u, level)] for level in range(10)) / 10 for u in (t - 1, t)]
            if mean[1] <= mean[0]:
                problems.append("%s's tracks score %.2f on average, not above %s's %.2f" % (
                    LOCATIONS[t], mean[1], LOCATIONS[t - 1], mean[0]))
    return problems


# The generator's estimate of a steady race is the game's within this share.
MODEL_TOLERANCE = 0.15


def check(assets):
    rows, digests = read_table()
    problems = ramp_problems(rows)
    for n in make_tracks.track_names():
        if n in digests and digests[n] != digest(assets, n):
            problems.append("%s: the figures are of another track; ride again (tools/ride_tracks.py ride)" % n)
            continue
        # the generator's time limits mean the game's times
        _, g = make_tracks.expand(n, make_tracks.read_source(os.path.join(make_tracks.SOURCES, n + ".txt")))
        estimate = make_tracks.judge(n, g)[1]["time"]
        game = rows.get(n, {}).get("steady", {}).get("time")
        if game and abs(estimate - game) > MODEL_TOLERANCE * game:
            problems.append("%s: the generator expects %.1f s, the game's steady ride takes %.1f s" % (n, estimate, game))
    return problems


def compare(report_path):
    rows, _ = read_table()
    with open(report_path) as f:
        fresh = parse_report(f.read())
    problems = []
    if not fresh:
        problems.append("%s holds no ride" % report_path)
    for n, f in fresh.items():
        stored = rows[n]["steady"]
        if f["outcome"] != stored["outcome"]:
            problems.append("%s: the steady ride %s; the stored figures say %s" % (n, f["outcome"], stored["outcome"]))
        elif abs(f["time"] - stored["time"]) > TIME_TOLERANCE * stored["time"]:
            problems.append("%s: the steady ride takes %.2f s; the stored figures say %.2f s" % (
                n, f["time"], stored["time"]))
    return problems


# ---------------------------------------------------------------- plots

def plot(rows):
    sys.path.insert(0, os.path.join(HERE, "art"))
    import cairo
    import style
    import numpy as np

    sx, sy = 1 / 60.0, 1 / 12.0     # pixels per unit: the heights drawn five times as steep
    os.makedirs(FIGURES, exist_ok=True)
    for name in make_tracks.track_names():
        _, g = make_tracks.expand(name, make_tracks.read_source(os.path.join(make_tracks.SOURCES, name + ".txt")))
        x0, x1 = g.start[0] - 1000, g.finish[0] + 1000
        pts = [(x, y) for x, y in g.pts if x0 <= x <= x1]
        ys = [y for _, y in pts]
        lo, hi = min(ys), max(ys)
        w = int((x1 - x0) * sx) + 40
        h = int((hi - lo) * sy) + 170
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        ctx = cairo.Context(surface)
        ctx.set_source_rgb(1, 1, 1)
        ctx.paint()

        def px(x, y):
            return 20 + (x - x0) * sx, 110 + (hi - y) * sy

        ctx.move_to(*px(pts[0][0], lo - 200))
        for p in pts:
            ctx.line_to(*px(*p))
        ctx.line_to(*px(pts[-1][0], lo - 200))
        ctx.close_path()
        ground = {"0": (0.45, 0.65, 0.35), "1": (0.75, 0.42, 0.28), "2": (0.72, 0.78, 0.88)}[name[0]]
        ctx.set_source_rgb(*ground)
        ctx.fill_preserve()
        ctx.set_source_rgb(0.15, 0.15, 0.15)
        ctx.set_line_width(1.2)
        ctx.stroke()
        for x, label in ((g.start[0], "start"), (g.finish[0], "finish")):
            ctx.set_source_rgb(0.8, 0.1, 0.1)
            ctx.move_to(*px(x, hi + 300))
            ctx.line_to(*px(x, lo - 200))
            ctx.stroke()
        # the signs, where the generator places them, with their words
        ctx.select_font_face("sans-serif")
        ctx.set_font_size(11)
        for i, (x, text) in enumerate(g.signs):
            gy = make_tracks.ground_y(g.pts, [p[0] for p in g.pts], x)[0]
            a, b = px(x, gy)
            ctx.set_source_rgb(0.2, 0.2, 0.6)
            ctx.move_to(a, b)
            ctx.line_to(a, 60 + 14 * (i % 3))
            ctx.stroke()
            ctx.move_to(a + 2, 58 + 14 * (i % 3))
            ctx.show_text(text)
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_font_size(14)
        ctx.move_to(20, 20)
        title = "%s \"%s\" (%s, track %d): %.0f m, heights drawn 5x" % (
            name, track_title(name), LOCATIONS[int(name[0])], int(name[2]) + 1,
            (g.finish[0] - g.start[0]) / make_tracks.UNITS_PER_METRE)
        ctx.show_text(title)
        if name in rows:
            r = rows[name]
            ctx.move_to(20, 38)
            ctx.show_text("steady %.1f s, fast %.1f s (air %.1f s, spin %.1f rad/s), late: %d leans, %s; score %.2f" % (
                r["steady"]["time"], r["fast"]["time"], r["fast"]["air"], r["fast"]["spin"], r["late"]["corrections"],
                r["late"]["outcome"], score(r)))
        surface.flush()
        buf = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, surface.get_stride())
        bgra = buf[:, :w * 4].reshape(h, w, 4)
        rgba = bgra[:, :, [2, 1, 0, 3]].copy()
        style.write_png(os.path.join(FIGURES, name + ".png"), rgba)


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    assets = os.path.join(ROOT, "assets")
    if "--assets" in argv:
        i = argv.index("--assets")
        assets = argv[i + 1]
        del argv[i:i + 2]
    what = argv[0]
    if what == "ride" and len(argv) in (2, 4):
        jobs = int(argv[3]) if len(argv) == 4 and argv[2] == "--jobs" else 4
        rows = ride_all(os.path.abspath(argv[1]), jobs, assets)
        write_table(rows, assets)
        problems = ramp_problems(rows)
        with open(TABLE) as f:
            sys.stdout.write(f.read())
    elif what == "check" and len(argv) == 1:
        problems = check(assets)
    elif what == "compare" and len(argv) == 2:
        problems = compare(argv[1])
    elif what == "plot" and len(argv) == 1:
        plot(read_table()[0] if os.path.exists(TABLE) else {})
        problems = []
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for p in problems:
        print("ride_tracks: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
