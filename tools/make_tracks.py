#!/usr/bin/env python3
"""Expands the thirty shipped tracks of tools/tracks/ ("0_0" ... "2_9") into
the level scripts the game reads, and rides each one with a simple model of
the motorbike to prove it can be finished.

    tools/make_tracks.py OUT          write the thirty scripts into OUT
    tools/make_tracks.py --check DIR  compare what would be written with DIR
                                      (exit status 1 when a track differs)
    tools/make_tracks.py --report     one line per track: length, the time
                                      the game's steady rider is expected to
                                      take, the tightest jump

A track source is a short list of segments, one per line ("#" starts a
comment):

    ground NAME            the ground type (a key of LevelGround/groundTypes)
    light R G B            tint of the ground, trees and clouds (0-255; about
                           155 keeps the ground palette as drawn)
    sky R G B              tint of the far sky picture
    flat L                 level road, L long
    slope L DY             straight road L long rising DY (falling when < 0)
    hills L HEIGHT WAVES [SLOPE]
                           WAVES whole hills of HEIGHT over L, back at the
                           start height (plus SLOPE x L when given)
    ramp L H               take-off: a concave ramp rising H over L
    down L H               landing: falls H over L, steep first, then flat
    drop H                 a ledge H high (50 across)
    crevasse L DROP DEPTH  a gap DEPTH deep whose far side is DROP lower;
                           a floor L long when L > 500
    sign jump|arrow|plain [LINE1|LINE2|LINE3]
                           a sign at the current point, with up to three
                           lines of text; one that would cover the sign
                           before it (or the start sign) stands a few steps
                           further on
    board                  a distance board: how far it is to the finish
                           (a sign too)

Every length is a multiple of 50 (the game finds ground by x / 50). The
scripts are plain LF text; the game reads shipped tracks unencrypted from
the bundle.
"""

import bisect
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "tracks")
STEP = 50

# ---------------------------------------------------------------- the bike
# The motorbike the tracks are ridden with while they are made: a point on
# the ground with the wheel's reach, so the figures are estimates. The
# vehicle's own values are tuned elsewhere (tools/config/vehicles.py); the
# top speed is the game's (maxWheelRate x wheelRadius), the push is set so
# that the steady run's time below matches the game's steady autopilot on
# the shipped tracks (tools/tracks/figures/rides.txt; within a tenth).
GRAVITY = 2500.0        # units/s^2, downwards
TOP_SPEED = 3300.0      # units/s at full throttle on the level
ENGINE_ACCEL = 1500.0   # units/s^2 of push below the top speed
# The game's steady autopilot lets go of the throttle above this share of
# the top speed: its time is the race time the limits below are for. The
# fast one holds full throttle: its run is what the gap and landing rules
# judge.
STEADY_SHARE = 0.7
# The game's bike loses time the point cannot: bounces, landings, leans. Its
# steady rides of the shipped tracks take this much longer than the point's
# (the mean; each within about a tenth).
STEADY_TIME_FACTOR = 1.11
WHEEL_RADIUS = 55.0     # a crest sharper than this launches the bike
UNITS_PER_METRE = 100   # a 150-unit bike is 1.5 m long: the boards' metres
DRAG = 1e-4             # the game's air drag: DRAG x v^2 units/s^2 against the motion
# Bumps higher than the wheel's radius whose waves are shorter than twice the
# wheelbase (290) hold the real bike with a wheel in each of two troughs: it
# stalls there from a slow start. The point model above cannot see it.
MIN_BUMP_WAVE = 600
# Whoops lower than the wheel's radius stall it as well when they come closer
# than this (rows of 50 every 300 held the game's autopilot; every 400 and
# more it rides over them).
MIN_WHOOP_WAVE = 400
WHOOP_HEIGHT = 30
# Nor can it see what hills higher than the wheel's radius cost: the real bike
# flies from crest to crest and lands on the next rise, losing most of its
# speed each wave, and leaves such a row at about this speed whatever it came
# in with (rows of 160-290 high every 800-1500 at 60 and 30 frames a second).
# A gap after such a row gets only the speed its run-up adds to this. Longer
# waves (rolling hills) it rides over, flying a little off each crest.
ROUGH_EXIT_SPEED = 1700
ROUGH_WAVE = 1600

# What each location asks of the rider, checked on every track: the speed
# (share of the full-throttle run's speed at the lip) a gap may need, the
# steepest road, the hardest landing (speed into the ground on touch-down).
# The slopes and landings are what the game's steady and fast riders ride
# and land without a fall on the shipped tracks (tools/tracks/figures/),
# rising from location to location: the big jumps land hard.
LOCATION_RULES = {
    0: {"gap_margin": 1.30, "max_slope": 0.80, "max_impact": 3000.0},
    1: {"gap_margin": 1.25, "max_slope": 0.85, "max_impact": 4000.0},
    2: {"gap_margin": 1.20, "max_slope": 1.05, "max_impact": 4500.0},
}
# A steady clean run takes this long (seconds) on every shipped track.
RUN_TIME = (30.0, 120.0)
# The road stays within this height of the start (the world's bounds and
# the camera are made for it).
MAX_HEIGHT_CHANGE = 20000

# Signs: the frames "sign%d.png" of the equipment sheet.
SIGN_FRAMES = {"plain": 1, "jump": 2, "board": 3, "arrow": 4, "finish": 5}
# Signs stand on the back layer's ground, this far into it from its near
# edge: between the player's own tracks' signs (100) and the start sign
# (500), close enough to the road to be read at speed; at the start sign's
# scale.
SIGN_Z = -300
SIGN_SCALE = 6
# The game draws a sign 1.5 times its scale; the sign frames are 192 points
# wide (their texts fit within).
SIGN_DRAWN_SCALE = 1.5
SIGN_FRAME_WIDTH = 192
# The start sign ("Track N" over the location), which the game places on the
# start platform: 1000 past its point 49 steps after the vehicle's start, 500
# deep, at scale 6 (LevelBuilder::createStartPlatform).
START_SIGN_OFFSET = 1000
START_SIGN_Z = -500
START_SIGN_SCALE = 6
# No sign covers another as the race camera slides past them: a nearer sign
# moves across the window faster than a farther one, and two whose edges are
# a gap G apart along the road meet in the window where (x - eye) / distance
# is G over their depths' difference, whatever the zoom. The window ends at
# 0.87 of that (240 / 277 points), so signs whose gap is at least SIGN_SIGHT
# times their depths' difference, and SIGN_GAP more, never meet in view (the
# game's own rule: Classes/LevelManagement/SignSpacing.h). A sign that would
# cover the one before it moves on along the road by whole steps; one that
# would have to move more than SIGN_MAX_MOVE, away from what it marks, is
# refused.
SIGN_SIGHT = 0.9
SIGN_GAP = 200
SIGN_MAX_MOVE = 1500

# The far pictures: no near picture (bgImage1 empty; its colour still tints
# the ground), and the location's own far picture (sky and its far land,
# drawn by tools/art/draw_backgrounds.py for the stretch a race gives it)
# stretched along the world, placed as the player's own tracks place theirs.
# The location is the track name's first digit.
HEADER_FIXED = {
    "bgImage1": "", "bgImage1VertScale": "0.5", "bgImage1VertPos": "-12000", "bgImage1Z": "-20000",
    "bgImage2VertScale": "5", "bgImage2VertPos": "-80000", "bgImage2Z": "-25000",
}
FAR_PICTURE = {0: "grassRaceBackground.png", 1: "canyonRaceBackground.png", 2: "snowRaceBackground.png"}


def header_fixed(name):
    """The picture lines of a track's header, by its location."""
    try:
        picture = FAR_PICTURE[int(name[0])]
    except (ValueError, IndexError, KeyError):
        raise TrackError("%s: a track's name starts with its location (0, 1 or 2)" % name)
    return dict(HEADER_FIXED, bgImage2=picture)


class TrackError(Exception):
    pass


def num(v):
    """A number as the scripts write it: whole numbers without a point, the
    rest with at most four decimals."""
    if abs(v - round(v)) < 1e-9:
        return "%d" % round(v)
    return ("%.4f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------- geometry
# The level builder's primitives, point for point, so the figures below are
# those of the track the game builds.

class Ground:
    def __init__(self):
        self.pts = []
        self.crevasses = []   # (x of the lip, x where the far side is back up, y of the far side)
        self.bumps = []       # (x where a row of hills starts, its wave length, its height)
        self.rough = []       # (x where a row of hills higher than the wheel starts, x where it ends)
        self.lines = []       # (x where a source line starts, its number)
        self.signs = []       # (x where a sign of the source stands, its text)

    @property
    def cur(self):
        return self.pts[-1]

    def point(self, dx, dy):
        x, y = self.cur
        self.pts.append((x + dx, y + dy))

    def hills(self, count, amps, facs, slope):
        sx, sy = self.cur
        facs = [f if f > 0 else 1.0 for f in facs]
        g = 1
        while g < count:
            y = sy + slope * STEP * g
            for k in range(4):
                y += amps[k] * (1 - math.cos(math.pi * g / facs[k]))
            for k in range(4, 8):
                y += amps[k] * math.sin(math.pi * g / facs[k])
            self.pts.append((sx + STEP * g, y))
            g += 1

    def smooth_jump(self, length, height):
        m = length / STEP
        if m <= 1:
            return
        sx, sy = self.cur
        k = 1
        while k < m:
            th = k * 2 * math.pi / (4 * m)
            y = sy + (height * (1 - math.cos(th)) if height > 0 else height * math.sin(th))
            self.pts.append((sx + STEP * k, y))
            k += 1

    def crevas(self, length, drop, depth):
        lip = self.cur
        for dy in (-25, -50, -100, -(depth + drop), -50, -20):
            self.point(STEP, dy)
        if length > 500:
            self.hills(int(length) // STEP, [15, 20, 0, 0, 0, 0, 0, 0], [1, 3, 0, 0, 0, 0, 0, 0], 0)
        for dy in (20, 50, 100, depth, 50, 25):
            self.point(STEP, dy)
        self.crevasses.append((lip[0], self.cur[0] - 2 * STEP, self.cur[1]))

    def line_at(self, x):
        """The source line whose segment holds x."""
        n = 0
        for start, number in self.lines:
            if start <= x:
                n = number
        return n

    def start_platform(self):
        self.pts = [(0.0, 55000.0)]
        for p in ((20000, 0), (1000, 0), (50, -500), (500, 0), (500, 0), (50, 500), (700, -200), (300, -800),
                  (350, -100), (300, 500), (250, -600), (50, -600), (600, -100)):
            self.point(*p)
        self.smooth_jump(650, -2100)
        self.hills(20, [10, 5, 0, 0, 0, 0, 0, 0], [5, 10, 0, 0, 0, 0, 0, 0], 0)
        self.start = self.cur
        self.hills(50, [5, 5, 0, 0, 0, 0, 0, 0], [5, 10, 0, 0, 0, 0, 0, 0], 0.05)
        self.start_sign = sign_span(self.cur[0] + START_SIGN_OFFSET, START_SIGN_SCALE, START_SIGN_Z)
        for _ in range(2):
            self.hills(20, [5, 5, 0, 0, 0, 0, 0, 0], [5, 10, 0, 0, 0, 0, 0, 0], 0.05)

    def finish_platform(self):
        self.point(2000, -200)
        self.finish = self.cur
        self.point(600, 100)
        self.point(600, 100)
        self.hills(50, [5, 5, 0, 0, 0, 0, 0, 0], [5, 10, 0, 0, 0, 0, 0, 0], 0.05)
        self.smooth_jump(5250, 100)
        for p in ((0, 200), (600, 300), (100, 100), (300, 600), (600, 200), (300, 200), (600, 300), (60000, 0)):
            self.point(*p)


# ---------------------------------------------------------------- signs

def sign_span(x, scale, z):
    """A sign along the road: its middle, width and depth."""
    return (x, SIGN_FRAME_WIDTH * scale * SIGN_DRAWN_SCALE, z)


def sign_reach(a, b):
    """How far apart the middles of two signs stand at the least."""
    return (a[1] + b[1]) / 2 + SIGN_GAP + SIGN_SIGHT * abs(a[2] - b[2])


def clear_sign_x(standing, sign):
    """The middle at or after the sign's own at which it covers none of the
    signs standing: moved on past each one it would."""
    x, width, z = sign
    moved = True
    while moved:
        moved = False
        for other in standing:
            reach = sign_reach(other, sign)
            if abs(x - other[0]) < reach and other[0] + reach > x:
                x, moved = other[0] + reach, True
    return x


def place_sign(standing, x, where):
    """The offset along the road that keeps a track sign at x clear of the
    signs standing before it (whole steps), and its span added to them."""
    span = sign_span(x, SIGN_SCALE, SIGN_Z)
    move = clear_sign_x(standing, span) - x
    offset = math.ceil(move / STEP - 1e-9) * STEP if move > 0 else 0
    if offset > SIGN_MAX_MOVE:
        raise TrackError("%s: the sign would stand over the one before it; it needs to stand %s further on "
                         "(more than %d)" % (where, num(offset), SIGN_MAX_MOVE))
    standing.append(sign_span(x + offset, SIGN_SCALE, SIGN_Z))
    return offset


# ---------------------------------------------------------------- sources

def multiple_of_step(v, what, where):
    if v <= 0 or v % STEP:
        raise TrackError("%s: %s %s is not a positive multiple of %d" % (where, what, num(v), STEP))


def hill_terms(length, height, waves):
    """Hills back at their start height after `waves` whole waves: one
    main wave of the given height and a ripple of a tenth on it, three times
    as fast (both close where the hills end)."""
    n = length // STEP
    f = n / (2.0 * waves)
    return n + 1, [height / 2, height / 20, 0, 0, 0, 0, 0, 0], [f, f / 3, 0, 0, 0, 0, 0, 0]


def read_source(path):
    """The track source as (keyword, fields, line number) lines."""
    lines = []
    with open(path, encoding="ascii") as f:
        for n, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if line:
                keyword, _, rest = line.partition(" ")
                lines.append((keyword, rest.strip(), n))
    return lines


def expand(name, source_lines):
    """The level script of one track, and its ground for the ride."""
    where = lambda n: "%s:%d" % (name, n)  # noqa: E731
    header = {}
    body = []            # script lines after the header; None marks a distance board
    g = Ground()
    g.start_platform()
    boards = []
    signs = [g.start_sign]   # the signs standing along the road, in order
    for keyword, rest, n in source_lines:
        f = rest.split()
        if keyword not in ("ground", "light", "sky", "sign", "board"):
            g.lines.append((g.cur[0], n))
        try:
            if keyword == "ground":
                header["levelGroundType"] = rest
                continue
            if keyword in ("light", "sky"):
                rgb = [int(v) for v in f]
                if len(rgb) != 3 or not all(0 <= v <= 255 for v in rgb):
                    raise TrackError("%s: %s takes three numbers 0-255" % (where(n), keyword))
                image = "bgImage1" if keyword == "light" else "bgImage2"
                for c, v in zip("rgb", rgb):
                    header["%s_%s" % (image, c)] = str(v)
                header[image + "_a"] = "255"
                continue
            if keyword == "sign":
                kind, _, text = rest.partition(" ")
                if kind not in SIGN_FRAMES:
                    raise TrackError("%s: unknown sign \"%s\"" % (where(n), kind))
                texts = [t.strip() for t in text.split("|")] if text.strip() else []
                if len(texts) > 3 or any("," in t or "~" in t for t in texts):
                    raise TrackError("%s: a sign holds up to three lines, without commas" % where(n))
                offset = place_sign(signs, g.cur[0], where(n))
                g.signs.append((g.cur[0] + offset, " ".join(texts)))
                line = "sign,%d,%s,%d,%d,%d" % (SIGN_FRAMES[kind], num(offset), SIGN_Z, SIGN_SCALE, SIGN_SCALE)
                if texts:
                    line += "," + ",".join((texts + ["", ""])[:3])
                body.append(line)
                continue
            if keyword == "board":
                boards.append((len(body), g.cur[0], place_sign(signs, g.cur[0], where(n))))
                g.signs.append((g.cur[0] + boards[-1][2], "distance board"))
                body.append(None)
                continue
            v = [float(x) for x in f]
            if keyword == "flat" and len(v) == 1:
                multiple_of_step(v[0], "length", where(n))
                g.point(v[0], 0)
                body.append("point,%s,0" % num(v[0]))
            elif keyword == "slope" and len(v) == 2:
                multiple_of_step(v[0], "length", where(n))
                g.point(v[0], v[1])
                body.append("point,%s,%s" % (num(v[0]), num(v[1])))
            elif keyword == "hills" and len(v) in (3, 4):
                length, height, waves = v[0], v[1], v[2]
                multiple_of_step(length, "length", where(n))
                if waves != int(waves) or waves < 1:
                    raise TrackError("%s: hills take a whole number of waves" % where(n))
                slope = v[3] / length if len(v) == 4 else 0.0
                count, amps, facs = hill_terms(int(length), height, int(waves))
                g.bumps.append((g.cur[0], length / waves, height))
                if height > WHEEL_RADIUS and length / waves < ROUGH_WAVE:
                    g.rough.append((g.cur[0], g.cur[0] + length))
                g.hills(count, amps, facs, slope)
                pairs = ",".join("%s~%s" % (num(a), num(fc)) for a, fc in zip(amps, facs))
                body.append("hillSegments,%d,%s,%s" % (count, num(slope), pairs))
            elif keyword in ("ramp", "down") and len(v) == 2:
                multiple_of_step(v[0], "length", where(n))
                h = v[1] if keyword == "ramp" else -v[1]
                if v[1] <= 0:
                    raise TrackError("%s: %s height must be above 0" % (where(n), keyword))
                g.smooth_jump(v[0], h)
                body.append("smoothJump,%s,%s" % (num(v[0]), num(h)))
            elif keyword == "drop" and len(v) == 1:
                g.point(STEP, -v[0])
                body.append("point,%d,%s" % (STEP, num(-v[0])))
            elif keyword == "crevasse" and len(v) == 3:
                if v[0] > 500:
                    multiple_of_step(v[0], "floor length", where(n))
                g.crevas(v[0], v[1], v[2])
                body.append("crevas,%s,%s,%s" % (num(v[0]), num(v[1]), num(v[2])))
            else:
                raise TrackError("%s: cannot read \"%s %s\"" % (where(n), keyword, rest))
        except ValueError:
            raise TrackError("%s: \"%s\" takes numbers" % (where(n), keyword))
    g.finish_platform()
    for index, x, offset in boards:
        metres = int(round((g.finish[0] - x - offset) / UNITS_PER_METRE, -1))
        body[index] = "sign,%d,%s,%d,%d,%d,Finish,%d m,to go" % (SIGN_FRAMES["board"], num(offset), SIGN_Z,
                                                                  SIGN_SCALE, SIGN_SCALE, metres)
    order = ["levelGroundType", "bgImage1", "bgImage1VertScale", "bgImage1VertPos", "bgImage1Z", "bgImage1_r",
             "bgImage1_g", "bgImage1_b", "bgImage1_a", "bgImage2", "bgImage2VertScale", "bgImage2VertPos",
             "bgImage2Z", "bgImage2_r", "bgImage2_g", "bgImage2_b", "bgImage2_a"]
    header.update(header_fixed(name))
    missing = [k for k in order if k not in header]
    if missing:
        raise TrackError("%s: needs ground, light and sky (missing %s)" % (name, ", ".join(missing)))
    text = "".join("%s,%s\n" % (k, header[k]) for k in order) + "".join(line + "\n" for line in body)
    return text, g


# ---------------------------------------------------------------- the ride

def ground_y(pts, xs, x):
    """Height of the ground at x, and the index of the segment under it."""
    i = max(0, min(len(pts) - 2, bisect.bisect_right(xs, x) - 1))
    (x0, y0), (x1, y1) = pts[i], pts[i + 1]
    if x1 == x0:
        return max(y0, y1), i
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0), i


def ride(g, top=TOP_SPEED):
    """A run from the start point to the finish line, the throttle held
    below `top` (full throttle by default): the bike follows the ground
    while it can, flies when a crest throws it off, and lands on the ground
    below. Returns the figures the rules check."""
    pts = [p for p in g.pts]
    # a vertical step (x not moving) merges into its neighbour for the ride
    clean = [pts[0]]
    for p in pts[1:]:
        if p[0] == clean[-1][0]:
            clean[-1] = (p[0], max(p[1], clean[-1][1]))
        else:
            clean.append(p)
    pts = clean
    xs = [p[0] for p in pts]
    start_x, finish_x = g.start[0], g.finish[0]
    i = xs.index(start_x)
    x, v, t = start_x, 0.0, 0.0
    dt = 1 / 240.0
    worst = {"impact": 0.0, "impact_x": 0.0, "stall": None, "into_gap": None}
    while x < finish_x:
        if t > 600:
            worst["stall"] = x
            break
        (x0, y0), (x1, y1) = pts[i], pts[i + 1]
        seg = math.hypot(x1 - x0, y1 - y0)
        sin_a, cos_a = (y1 - y0) / seg, (x1 - x0) / seg
        accel = (ENGINE_ACCEL if v < top else 0.0) - GRAVITY * sin_a - DRAG * v * v
        v = min(max(v + accel * dt, 0.0), max(top, v))
        if v == 0.0 and sin_a > 0:
            worst["stall"] = x
            break
        x += v * cos_a * dt
        t += dt
        if x < x1:
            continue
        # over the vertex at the segment's end: does the next one turn down
        # more sharply than the bike can follow?
        t -= (x - x1) / max(v * cos_a, 1e-6)
        x = x1
        i += 1
        if i >= len(pts) - 1:
            break
        (_, _), (nx, ny) = pts[i], pts[i + 1]
        nseg = math.hypot(nx - x1, ny - y1)
        nsin = (ny - y1) / nseg
        turn = math.asin(max(-1, min(1, sin_a))) - math.asin(max(-1, min(1, nsin)))
        # the wheel rolls round a crest of its own radius; a sharper or
        # faster crest asks for more than gravity gives, and the bike flies
        reach = max(WHEEL_RADIUS, min(seg, nseg) * 0.5)
        if turn > 0 and v * v * turn / reach > GRAVITY * cos_a:
            vx, vy = v * cos_a, v * sin_a
            px, py = x1, y1
            while True:
                px += vx * dt
                vy -= GRAVITY * dt
                py += vy * dt
                t += dt
                gy, j = ground_y(pts, xs, px)
                if py <= gy or px >= finish_x:
                    break
            for lip, back, _ in g.crevasses:
                if lip < px < back:
                    worst["into_gap"] = px
            (ax, ay), (bx, by) = pts[j], pts[j + 1]
            ls = math.hypot(bx - ax, by - ay)
            ux, uy = (bx - ax) / ls, (by - ay) / ls
            along = vx * ux + vy * uy
            into = -(vx * -uy + vy * ux)
            if into > worst["impact"]:
                worst["impact"], worst["impact_x"] = into, px
            x, i, v = px, j, max(along, 0.0)
            if worst["into_gap"] is not None:
                break
    worst["time"] = t
    worst["reached"] = x >= finish_x
    return worst


def gap_speeds(g):
    """For each crevasse: the speed the full-throttle run has at the lip, and
    the least speed that clears it, both along the road into the lip."""
    out = []
    pts = g.pts
    for lip, back, far_y in g.crevasses:
        k = max(j for j, p in enumerate(pts) if p[0] <= lip)
        (ax, ay), (bx, by) = pts[k - 1], pts[k]
        ang = math.atan2(by - ay, bx - ax)

        def clears(v):
            vx, vy = v * math.cos(ang), v * math.sin(ang)
            # time to fall to the far side's height, then the x it reaches
            y0 = by - far_y
            disc = vy * vy + 2 * GRAVITY * y0
            if disc < 0:
                return False
            tt = (vy + math.sqrt(disc)) / GRAVITY
            return bx + vx * tt >= back
        lo, hi = 0.0, 20000.0
        for _ in range(50):
            mid = (lo + hi) / 2
            lo, hi = (lo, mid) if clears(mid) else (mid, hi)
        out.append((lip, hi))
    return out


def speed_at(g, x_target):
    """The run's speed where it reaches x_target (on the ground), at most
    ROUGH_EXIT_SPEED over a row of hills higher than the wheel."""
    pts = g.pts
    xs = [p[0] for p in pts]
    i = xs.index(g.start[0])
    x, v = g.start[0], 0.0
    dt = 1 / 240.0
    while x < x_target and i < len(pts) - 1:
        (x0, y0), (x1, y1) = pts[i], pts[i + 1]
        if x1 == x0:
            i += 1
            continue
        seg = math.hypot(x1 - x0, y1 - y0)
        sin_a, cos_a = (y1 - y0) / seg, (x1 - x0) / seg
        accel = (ENGINE_ACCEL if v < TOP_SPEED else 0.0) - GRAVITY * sin_a - DRAG * v * v
        v = min(max(v + accel * dt, 1.0), max(TOP_SPEED, v))
        x += v * cos_a * dt
        if any(a <= x <= b for a, b in g.rough):
            v = min(v, ROUGH_EXIT_SPEED)
        if x >= x1:
            x = x1
            i += 1
    return v


def steepest(g):
    """The steepest climb or fall of the script's road (crevasse walls,
    ledges and the platforms left out: they are jumped, not ridden)."""
    out = 0.0
    gaps = [(lip, back) for lip, back, _ in g.crevasses]
    for (ax, ay), (bx, by) in zip(g.pts, g.pts[1:]):
        if ax < g.start[0] or bx > g.finish[0] - 2000 or bx == ax or bx - ax < 2 * STEP and by < ay:
            continue
        if any(lip <= ax < back + STEP for lip, back in gaps):
            continue
        out = max(out, abs(by - ay) / (bx - ax))
    return out


def judge(name, g):
    """The rules of a track's location; a list of breaches, and the figures."""
    terrain = int(name[0])
    rules = LOCATION_RULES[terrain]
    r = ride(g)
    steady = ride(g, STEADY_SHARE * TOP_SPEED)
    problems = []
    if not r["reached"]:
        if r["into_gap"] is not None:
            problems.append("line %d: the full-throttle run falls into the crevasse" % g.line_at(r["into_gap"]))
        else:
            problems.append("line %d: the full-throttle run stalls there" % g.line_at(r["stall"] or 0))
    steady_time = steady["time"] * STEADY_TIME_FACTOR
    if steady["reached"] and not RUN_TIME[0] <= steady_time <= RUN_TIME[1]:
        problems.append("a steady run takes %.1f s, outside %g-%g s" % (steady_time, *RUN_TIME))
    if r["impact"] > rules["max_impact"]:
        problems.append("line %d: a landing hits the ground at %.0f units/s (at most %g here)" % (
            g.line_at(r["impact_x"]), r["impact"], rules["max_impact"]))
    for x, wave, height in g.bumps:
        if height > WHEEL_RADIUS and wave < MIN_BUMP_WAVE:
            problems.append("line %d: hills %g high every %g stall the bike (waves of at least %d when higher than "
                            "%g)" % (g.line_at(x + 1), height, wave, MIN_BUMP_WAVE, WHEEL_RADIUS))
        elif height > WHOOP_HEIGHT and wave < MIN_WHOOP_WAVE:
            problems.append("line %d: whoops %g high every %g stall the bike (waves of at least %d when higher than "
                            "%g)" % (g.line_at(x + 1), height, wave, MIN_WHOOP_WAVE, WHOOP_HEIGHT))
    slope = steepest(g)
    if slope > rules["max_slope"]:
        problems.append("a slope of %.2f (at most %.2f here)" % (slope, rules["max_slope"]))
    heights = [y - g.start[1] for x, y in g.pts if g.start[0] <= x <= g.finish[0]]
    if min(heights) < -MAX_HEIGHT_CHANGE or max(heights) > MAX_HEIGHT_CHANGE:
        problems.append("the road strays more than %d above or below the start" % MAX_HEIGHT_CHANGE)
    tightest = None
    for lip, need in gap_speeds(g):
        have = speed_at(g, lip)
        margin = have / need
        tightest = margin if tightest is None else min(tightest, margin)
        if margin < rules["gap_margin"]:
            problems.append("line %d: the crevasse needs %.0f units/s; the run brings %.0f (margin %.2f, at least "
                            "%.2f here)" % (g.line_at(lip + 1), need, have, margin, rules["gap_margin"]))
    figures = {"length": g.finish[0] - g.start[0], "time": steady_time, "impact": r["impact"], "slope": slope,
               "gap_margin": tightest, "crevasses": len(g.crevasses)}
    return problems, figures


def track_names():
    return ["%d_%d" % (t, level) for t in range(3) for level in range(10)]


def build_all():
    out = {}
    problems = []
    for name in track_names():
        path = os.path.join(SOURCES, name + ".txt")
        try:
            text, g = expand(name, read_source(path))
        except (OSError, TrackError) as e:
            problems.append(str(e))
            continue
        breaches, figures = judge(name, g)
        problems += ["%s: %s" % (name, b) for b in breaches]
        out[name] = (text, figures)
    return out, problems


def main(argv):
    report = "--report" in argv
    check = "--check" in argv
    args = [a for a in argv if a not in ("--report", "--check")]
    if (report and args) or (not report and len(args) != 1):
        print("usage: make_tracks.py [--check] OUT | --report", file=sys.stderr)
        return 2
    tracks, problems = build_all()
    if report:
        for name, (_, f) in tracks.items():
            gm = "-" if f["gap_margin"] is None else "%.2f" % f["gap_margin"]
            print("%s  %6.0f units  %5.1f s  steepest %.2f  landing %4.0f  crevasses %d (margin %s)" % (
                name, f["length"], f["time"], f["slope"], f["impact"], f["crevasses"], gm))
    for p in problems:
        print("make_tracks: " + p, file=sys.stderr)
    if problems or report:
        return 1 if problems else 0
    status = 0
    for name, (text, _) in tracks.items():
        path = os.path.join(args[0], name)
        if check:
            try:
                with open(path, encoding="ascii", newline="") as f:
                    same = f.read() == text
            except (OSError, UnicodeDecodeError):
                same = False
            if not same:
                print("make_tracks: %s differs from what tools/tracks/%s.txt makes" % (path, name), file=sys.stderr)
                status = 1
        else:
            os.makedirs(args[0], exist_ok=True)
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
