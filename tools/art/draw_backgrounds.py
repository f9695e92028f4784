#!/usr/bin/env python3
"""Backgrounds and far backgrounds: the location pictures of the location
panel and the level picker ("dirtFarBackground.png" = location 1,
"greenFarMountain.png" = location 2, "tropicalFarBackground.png" =
location 3; shown at scale 0.6 from (-20, -20), so 1024 x 640 covers the
window), the panel's base picture "dirtBackground.png" (the player's own
tracks; squeezed to 0.6 across only, so it is drawn wide) and the custom
tracks' far picture "tropicalBackground.png", which a race stretches about
a hundred times across: nothing in it but sky and soft bands.

The module's landscape() is also used by the intro and menu pictures.
"""

import bisect
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style  # noqa: E402
from style import INK, PALETTES, Canvas, Rng, circle, ellipse, polygon, ridge, smooth_closed  # noqa: E402


def wave_line(rng, w, base, amp, waves, step=8, sharp=0.0):
    """Points of a ridge line: a sum of a few sines with seeded phases."""
    phases = [(rng.uniform(0, 2 * math.pi), rng.uniform(0.6, 1.4)) for _ in waves]
    pts = []
    x = -step
    while x <= w + step:
        y = base
        for (ph, k), (cycles, a) in zip(phases, waves):
            s = math.sin(2 * math.pi * cycles * k * x / w + ph)
            if sharp:
                s = (1 - sharp) * s + sharp * (1 - 2 * abs(math.asin(s) / (math.pi / 2) if abs(s) <= 1 else 1))
            y -= amp * a * s
        pts.append((x, y))
        x += step
    return pts


def line_path(pts, bottom):
    def path(ctx):
        ctx.move_to(pts[0][0], bottom)
        for p in pts:
            ctx.line_to(*p)
        ctx.line_to(pts[-1][0], bottom)
        ctx.close_path()
    return path


def soft_cloud(c, cx, cy, size, xs=1.0, alpha=0.92):
    lobes = [(-0.9, 0.2, 0.5), (-0.35, -0.15, 0.7), (0.3, -0.25, 0.8), (0.95, 0.15, 0.5)]
    pts = []
    for dx, dy, r in lobes:
        pts.append((cx + dx * size * xs, cy + dy * size - r * size * 0.5))
    pts += [(cx + 1.3 * size * xs, cy + 0.45 * size), (cx - 1.3 * size * xs, cy + 0.45 * size)]
    c.flat(smooth_closed(pts), (1, 1, 1), alpha)
    c.flat(ellipse(cx, cy + 0.42 * size, 1.2 * size * xs, 0.12 * size), style.rgb("#c9dcef"), alpha * 0.8)


def landscape(c, ground, seed, xs=1.0, horizon=0.55, near=True, detail=1.0):
    """A location's landscape filling the canvas. xs: how much wider than
    tall round things are drawn (pictures squeezed across are drawn wide)."""
    p = PALETTES[ground]
    w, h = c.w, c.h
    rng = Rng(seed)
    line = max(1.5, style.OUTLINE * min(w, h) / 320 * 0.75)
    c.gradient(0, 0, 0, h * horizon, [(0, p["skyTop"]), (1, p["skyBottom"])])
    c.flat(polygon([(0, h * horizon), (w, h * horizon), (w, h), (0, h)]), p["skyBottom"])
    # sun (canyon), pale sun (grass, dirt), low moon-white sun (snow)
    sun = {"grass": style.rgb("#fff4c2"), "canyon": style.rgb("#fff1c9"), "snow": (1, 1, 1),
           "dirt": style.rgb("#fff4c2")}[ground]
    sx, sy, sr = w * 0.78, h * horizon * 0.38, min(w, h) * 0.08
    for k, a in ((2.2, 0.12), (1.6, 0.2)):
        c.flat(ellipse(sx, sy, sr * k * xs, sr * k), sun, a)
    c.flat(ellipse(sx, sy, sr * xs, sr), sun)
    for i in range(int(3 * detail) + 1):
        soft_cloud(c, rng.uniform(0.05, 0.65) * w, rng.uniform(0.1, 0.35) * h * horizon * 1.6,
                   min(w, h) * rng.uniform(0.04, 0.07), xs)

    base = h * horizon
    if ground == "canyon":
        # mesas: flat tops with steep sides, two ranges
        for layer, (colour, top, count) in enumerate(((p["far"], 0.72, 5), (p["mid"], 0.86, 4))):
            xs_ = sorted(rng.uniform(-0.1, 1.05) * w for _ in range(count))
            for x in xs_:
                mw = w * rng.uniform(0.12, 0.24)
                mh = h * rng.uniform(0.12, 0.22) * (1.2 if layer else 0.9)
                y0 = base * top + (h * 0.08 if layer else 0) - mh + h * 0.15
                shape = polygon([(x - mw * 0.62, base + h * 0.2), (x - mw * 0.5, y0 + mh * 0.2),
                                 (x - mw * 0.42, y0), (x + mw * 0.42, y0), (x + mw * 0.5, y0 + mh * 0.2),
                                 (x + mw * 0.62, base + h * 0.2)])
                c.shape(shape, colour, style.shade(colour, 0.18), outline=line * (0.6 if layer == 0 else 1),
                        light=(-1, 0), shade_depth=0.08)
                # strata
                for k in range(1, 3):
                    yy = y0 + mh * k * 0.3
                    c.stroke(lambda ctx, yy=yy, x=x, mw=mw: (ctx.move_to(x - mw * 0.44, yy),
                                                             ctx.line_to(x + mw * 0.44, yy)),
                             style.shade(colour, 0.25), line * 0.6)
        plain = wave_line(rng, w, base + h * 0.16, h * 0.015, [(1.3, 1.0), (3.1, 0.4)])
        c.shape(line_path(plain, h), p["groundTop"], outline=line * 0.8, shade_depth=0)
    elif ground == "snow":
        pts = []
        x = -w * 0.1
        while x < w * 1.1:
            pw = w * rng.uniform(0.14, 0.24)
            pts.append((x, base + h * 0.05))
            pts.append((x + pw * rng.uniform(0.35, 0.65), base - h * rng.uniform(0.12, 0.4)))
            x += pw
        pts.append((x, base + h * 0.05))
        far = polygon(pts + [(x, h), (-w * 0.1, h)])
        c.shape(far, p["farShade"], outline=line * 0.7, shade_depth=0)
        # snow caps: the upper parts of each peak, lit side
        for i in range(1, len(pts) - 1, 2):
            (x0, y0), (x1, y1), (x2, y2) = pts[i - 1], pts[i], pts[i + 1]
            t = 0.45
            cap = polygon([(x1, y1), (x1 + (x2 - x1) * t, y1 + (y2 - y1) * t),
                           (x1 + (x2 - x1) * t * 0.5, y1 + (y2 - y1) * t * 0.8),
                           (x1, y1 + (y0 - y1) * t * 1.1),
                           (x1 + (x0 - x1) * t * 0.6, y1 + (y0 - y1) * t * 0.8),
                           (x1 + (x0 - x1) * t, y1 + (y0 - y1) * t)])
            c.flat(cap, p["far"])
        c.stroke(far, INK, line * 0.7)
        mid = wave_line(rng, w, base + h * 0.12, h * 0.05, [(1.5, 1.0), (3.5, 0.4)])
        c.shape(line_path(mid, h), p["mid"], outline=line, shade_depth=0)
    else:
        far = wave_line(rng, w, base, h * 0.07, [(1.2, 1.0), (2.7, 0.5), (5.1, 0.2)])
        c.shape(line_path(far, h), p["far"], outline=line * 0.6, shade_depth=0)
        mid = wave_line(rng, w, base + h * 0.12, h * 0.06, [(1.7, 1.0), (3.3, 0.4)])
        c.shape(line_path(mid, h), p["mid"], outline=line * 0.8, shade_depth=0)
        # a few far trees on the middle hills
        for i in range(int(14 * detail)):
            tx = rng.uniform(0, w)
            idx = min(len(mid) - 1, max(0, int((tx + 8) / 8)))
            ty = mid[idx][1] + h * 0.01
            r = min(w, h) * rng.uniform(0.018, 0.03)
            c.shape(ellipse(tx, ty - r * 0.9, r * xs, r * 1.2), p["leaf"] if ground == "grass" else p["farShade"],
                    outline=line * 0.6, shade_depth=0.15)
    if near:
        ng = wave_line(rng, w, base + h * 0.27, h * 0.035, [(1.0, 1.0), (2.2, 0.3)])
        c.shape(line_path(ng, h), p["ground"], outline=line, shade_depth=0)
        top = [(x, y + h * 0.035) for x, y in ng]
        c.flat(line_path(ng + list(reversed(top)), h) if False else polygon(ng + list(reversed(top))),
               p["groundTop"])
        c.stroke(lambda ctx: [ctx.move_to(*ng[0])] + [ctx.line_to(*q) for q in ng[1:]], INK, line)


def far_backgrounds(assets):
    for i, (ground, name) in enumerate(style.FAR_BACKGROUND_FILE.items()):
        c = Canvas(1024, 640)
        landscape(c, ground, 100 + i)
        c.save(os.path.join(assets, name))


def dirt_background(assets):
    # squeezed to 0.6 across: drawn 1 / 0.6 wide
    c = Canvas(1024, 384)
    landscape(c, "dirt", 200, xs=1 / 0.6, horizon=0.5)
    c.save(os.path.join(assets, "dirtBackground.png"))


def custom_far(assets):
    """Stretched ~100 x across and tinted blue-grey: sky and horizontal bands
    only (any shape across would smear)."""
    c = Canvas(1024, 512)
    p = PALETTES["dirt"]
    stops = [(0, p["skyTop"]), (0.55, p["skyBottom"]), (0.56, p["far"]), (0.75, p["farShade"]),
             (0.76, p["mid"]), (1, style.shade(p["mid"], 0.3))]
    c.gradient(0, 0, 0, 512, stops)
    f = FarShapes(1024, 512)
    f.sky([(512 * t, colour) for t, colour in stops], 512)
    for y, colour, a in ((0.555, INK, 0.35), (0.755, INK, 0.35)):
        c.flat(polygon([(0, 512 * y), (1024, 512 * y), (1024, 512 * y + 2), (0, 512 * y + 2)]), colour, a)
        # over the gradient's colour there
        under = next(mix(ca, cb, (y - ta) / (tb - ta)) for (ta, ca), (tb, cb) in zip(stops, stops[1:]) if ta <= y <= tb)
        f.rect(512 * y, 512 * y + 2, mix(under, colour, a))
    c.save(os.path.join(assets, "tropicalBackground.png"))
    f.save(os.path.join(assets, "tropicalBackground.far"))


# The far picture of each location's races (the tracks' "bgImage2"), named by
# ground type. A race draws it from its shapes (FarShapes, "<name>.far"),
# sharp at any size; the picture itself is their anti-aliased rendering.
RACE_FAR_FILE = {
    "grass": "grassRaceBackground.png",
    "canyon": "canyonRaceBackground.png",
    "snow": "snowRaceBackground.png",
}
# Where a race shows this picture: stretched to the world's width (about a
# hundred times) and to five times its height, behind everything, at 480 x
# 320 each column a pixel or two wide and each row about three pixels high.
# The picture names its horizon row (HORIZON), which the game keeps level
# with the eye wherever the camera climbs, as land far off stays: so a
# window sees the same rows over it on every track. Counted in rows over
# the horizon (read back from races of every location): the window's top
# shows 17 (480 x 320) to 27 (1024 x 768) in a race and 35 to 43 from the
# finish board; the window's top third ends about level with the horizon
# in a race (7 to 10 over it at the board); the hillside behind the road
# hides all below 1 to 22 over it (3 to 12 mostly), down to 18 under it at
# the board. So the land stands low: every range within RANGES_TOP rows
# over the horizon, the sky over them up to the window's top, so that a
# race's top third is mostly sky with the ranges' ridges just over the
# hillside, and the board's view a sky over ranges over a plain (the
# nearest range's ground, on down to the picture's foot).
HORIZON = 256
RANGES_TOP = 10
# The sky's gradient: from its pale foot just over the ranges up to its
# full colour this many rows over the horizon, flat above.
SKY_ROWS = 45
# The rows over the horizon where each location's ranges stand (their feet,
# farthest first), the farther ones higher, each with its landmarks rising
# over its foot.
RANGE_FEET = {"grass": (7.5, 5.5, 3.5, 1.5), "canyon": (4.5, 2.5, 0.5), "snow": (4.5, 2.0, -0.5)}


def over(rows):
    """The picture's row that many rows over the horizon."""
    return HORIZON - rows


# The tint each location's tracks give the far picture (their "sky" line,
# about the same on every track of a location): the picture is drawn in
# colours that come out as meant once multiplied by it. The canyon's lets
# enough blue through for a blue sky over the red rock.
RACE_FAR_TINT = {"grass": (150, 166, 208), "canyon": (190, 160, 218), "snow": (231, 234, 245)}


def untinted(colour, tint):
    """The colour to draw so that it shows as `colour` under the tint."""
    return tuple(min(1.0, c * 255.0 / t) for c, t in zip(colour, tint))


# How many rows a hill range takes to go from its lit crest to its shade.
HILL_SHADE_ROWS = 1.5


def graded_ridge(c, pts, h, crest, base, rows):
    """A range filled below its ridge line, lit at the ridge and shading
    into `base` over `rows` rows that follow the ridge's shape (as the
    race's shapes grade it), then `base` on down."""
    steps = int(rows * 4)
    for k in range(steps + 1):
        c.flat(line_path([(x, y + rows * k / steps) for x, y in pts], h), mix(crest, base, k / steps))


# How far the shapes of a far picture go on beyond its edges (in its own
# pixels): a race shows more than the picture where the camera climbs high
# (the finish board) or on a short track, and there the sky and the land
# simply continue.
SHAPES_SIDES = 4      # picture widths on each side
SHAPES_ABOVE = 8      # picture heights above


class FarShapes:
    """The far picture as the race draws it: vertex-coloured triangles in
    the picture's own pixels (y down), joined into one triangle strip, so
    that its edges stay sharp however far the race stretches it. Written
    beside the picture as "<name>.far": a line "farPicture,<w>,<h>" (with
    ",<row>" after it for far land, whose horizon row the race keeps level
    with the eye), then one vertex a line, "x,y,r,g,b" (colours before the
    track's tint)."""

    def __init__(self, w, h, horizon=None):
        self.w, self.h, self.horizon = w, h, horizon
        self.left, self.right = -SHAPES_SIDES * w, (SHAPES_SIDES + 1) * w
        self.verts = []

    def strip(self, verts, turn=True):
        """Adds a strip whose triangles do not overlap one another, from the
        end nearer (along x) to where the last one ended: the race culls the
        whole strip in pieces of a few dozen vertices, each drawn when its
        box is on the screen, and a piece holding a join from one side of
        the shapes to the other would be drawn wherever the race looks.
        turn: whether it may be turned round; else it stays in its order,
        and needs no join where it goes on from the last point or edge."""
        if self.verts:  # two repeated vertices: empty triangles join the strips
            end = self.verts[-1][0]
            if turn and abs(verts[-1][0] - end) < abs(verts[0][0] - end):
                verts = verts[::-1]
            if turn or not goes_on(self.verts, verts):
                self.verts += [self.verts[-1], verts[0]]
            # (else the triangles across the point or edge are empty already)
        self.verts += verts

    def strips(self, runs):
        """Adds strips that overlap neither themselves nor one another (x
        increasing), from the end of the row nearer to where the last strip
        ended, as strip() does with one."""
        if runs and self.verts and abs(runs[-1][-1][0] - self.verts[-1][0]) < abs(runs[0][0][0] - self.verts[-1][0]):
            runs = [run[::-1] for run in runs[::-1]]
        for run in runs:
            self.strip(run)

    def groups(self, groups, chain=False):
        """Groups of shapes ((polygon, colour), or (strip, None) for a
        strip of vertices (x, y, colour) ... in the order they are
        painted), each group overlapping none of the others, x increasing:
        from the end of the row nearer to where the last strip ended. chain:
        each shape's strip in the order that goes on from the last one's
        point or edge (two shapes of a mesa share one) where it can, the
        fewest vertices in all."""
        if groups and self.verts:
            first = min(p[0] for shape, _ in groups[0] for p in shape)
            last = max(p[0] for shape, _ in groups[-1] for p in shape)
            if abs(last - self.verts[-1][0]) < abs(first - self.verts[-1][0]):
                groups = groups[::-1]
        for group in groups:
            # each shape's strip in the order that goes on from the last
            # one's end where it can (no join)
            options = []
            for shape, colour in group:
                if colour is None:   # a strip of its own (x, y, colour)
                    options.append([shape, shape[::-1]])
                    continue
                orders = list(zigzags(shape)) or [o for o in [strip_order(shape)] if o]
                options.append([[(x, y, colour) for x, y in o] for o in orders + [o[::-1] for o in orders]])
            if not chain or not all(options):
                for shape, colour in group:
                    if colour is None:
                        self.strip(shape)
                    else:
                        self.polygon(shape, colour)
                continue
            # the fewest vertices in all (a join costs two)
            best = [(len(o) + (2 if self.verts and not goes_on(self.verts, o) else 0), [o]) for o in options[0]]
            for opts in options[1:]:
                best = [min((cost + len(o) + (0 if goes_on(path[-1], o) else 2), path + [o]) for cost, path in best)
                        for o in opts]
            for o in min(best)[1]:
                self.strip(o, turn=False)

    def rect(self, y0, y1, top, bottom=None):
        bottom = top if bottom is None else bottom
        self.strip([(self.left, y0, top), (self.right, y0, top), (self.left, y1, bottom), (self.right, y1, bottom)])

    def run_on(self, pts):
        """A line (x increasing) with its first and last heights run on flat
        to the sides of the shapes."""
        pts = list(pts)
        if pts[0][0] > self.left:
            pts.insert(0, (self.left, pts[0][1]))
        if pts[-1][0] < self.right:
            pts.append((self.right, pts[-1][1]))
        return pts

    def sky(self, stops, y_end):
        """The sky: flat above the picture, then the gradient `stops`
        ((y, colour) ...) down to y_end, flat below its last stop. y_end
        may be a line (x increasing: the top of what is drawn next, which
        covers the rest); it must not reach below the last stop."""
        if not isinstance(y_end, (int, float)):
            line = self.run_on(y_end)
            top = min(y for _, y in line)
            assert max(y for _, y in line) <= stops[-1][0], "a sky's line below its last stop"
            self.sky(stops, top)
            self.between(self.run_on([(0, top)]), self.covered(line),
                         lambda x, y: gradient_at(stops, y))
            return
        self.rect(-SHAPES_ABOVE * self.h, stops[0][0], stops[0][1])
        for (ya, ca), (yb, cb) in zip(stops, stops[1:]):
            if ya >= y_end:
                break
            if yb > y_end:
                cb, yb = mix(ca, cb, (y_end - ya) / (yb - ya)), y_end
            self.rect(ya, yb, ca, cb)
        if stops[-1][0] < y_end:
            self.rect(stops[-1][0], y_end, stops[-1][1])

    def covered(self, line):
        """Down to `line`, the top of what is drawn next, and a little under
        it: COVER_OVERLAP rows down and COVER_SIDE columns to either side
        (steep edges), so that no pixel along the join is left unpainted
        however the two edges' vertices are rounded."""
        line = self.run_on(line)
        dy, dx = COVER_OVERLAP, COVER_SIDE
        wide = lowest(lowest(line, [(x - dx, y) for x, y in line]), [(x + dx, y) for x, y in line])
        wide = [(x, y + dy) for x, y in wide if self.left <= x <= self.right]
        # at the line's own x where it is gentle (so that the columns of
        # what is drawn next line up with it), with the shifted copies'
        # points only where the margin would shrink by more than half
        out = []
        for (xa, _), (xb, _) in zip(line, line[1:]):
            inner = [(x, y) for x, y in wide if xa < x < xb]
            chord = [(xa, line_at(wide, xa)), (xb, line_at(wide, xb))]
            out.append(chord[0])
            if any(line_at(chord, x) < y - dy / 2 for x, y in inner):
                out += inner
        out.append((line[-1][0], line_at(wide, line[-1][0])))
        return out

    def below(self, pts, bottom, colour, edge=None, edge_rows=0.0, follow=False):
        """Fills below a ridge line (x increasing) down to `bottom`: a row,
        or a line (x increasing), the top of what is drawn next, which
        covers everything below it. The ridge's first and last heights run
        on flat to the sides. edge: the colour at the ridge itself,
        blending into `colour` over edge_rows rows. follow: the fill goes
        straight down from the ridge to `bottom` (for ridges that share
        their x with the next, so that its columns stay as wide as the
        ridge's own); else down to the ridge's lowest point in columns,
        then in one band, whose large triangles cover whole tiles (the
        renderer shades thin columns at a cost far above their area); those
        columns are not cut where what is drawn next comes up above that
        point (it covers them there), so that a shape drawn over them meets
        their edges at their own points, never leaving a pixel unpainted
        between the two."""
        pts = self.run_on(pts)
        if isinstance(bottom, (int, float)):
            bottom = self.run_on([(0, bottom)])
        else:
            bottom = self.covered(bottom)
        if edge:
            graded = [(x, y + edge_rows) for x, y in pts]
            # (reaching a little under the fill that follows, as under the
            # next range)
            self.between(pts, self.covered(highest(graded, bottom)),
                         lambda x, y, crest=pts: mix(edge, colour, (y - line_at(crest, x)) / edge_rows))
            pts = graded
        if follow:
            self.between(pts, bottom, colour)
            return
        flat = self.run_on([(0, max(y for _, y in pts))])
        self.between(pts, flat, colour)
        self.between(flat, bottom, colour)

    def between(self, top, bottom, colour):
        """Fills from the line `top` down to the line `bottom` (each x
        increasing, from self.left to self.right), where the bottom lies
        below the top: strips of triangles, one for each run where the fill
        has some height, in columns between neighbouring points of the top
        (where it runs straight on, one) and of the bottom. Where it can,
        a column's top edge is the top line's own, point for point, so
        that what shows above it is left as it was. colour: one colour, or
        a function (x, y) -> colour that is affine between two neighbouring
        points of `top`."""
        shade = colour if callable(colour) else (lambda x, y: colour)
        low = lowest(bottom, top)   # never above the top; with where they cross

        def height(x, y):
            return y - line_at(top, x)
        # the top's points, and where the fill begins or ends
        xs = sorted({x for x, _ in top} | {x for x, y in low if height(x, y) <= 1e-9})
        tops = [(x, line_at(top, x)) for x in xs]
        tops = [tops[0]] + [b for a, b, c in zip(tops, tops[1:], tops[2:])
                            if not straight(*a, *b, *c) or height(*b) <= 1e-9 or
                            height(b[0], line_at(low, b[0])) <= 1e-9] + [tops[-1]]
        top_xs = {x for x, _ in tops}
        bots = sorted({(x, line_at(low, x)) for x in {x for x, _ in low} | top_xs})
        bots = [bots[0]] + [b for a, b, c in zip(bots, bots[1:], bots[2:])
                            if b[0] in top_xs or not straight(*a, *b, *c)] + [bots[-1]]
        bots = loosened(bots, top_xs, BOTTOM_SLACK)
        bot_xs = [x for x, _ in bots]

        def inside(xa, xb):
            return bots[bisect.bisect_left(bot_xs, xa):bisect.bisect_right(bot_xs, xb)]

        # A fan from a top point to the bottom's points under the segment
        # keeps the top edge whole, where it stays inside the fill (each
        # triangle turning the same way); elsewhere the segment is cut at
        # those points.
        def fans(a, b):
            ring = inside(a[0], b[0]) + [b]
            turns = [(q[0] - a[0]) * (r[1] - a[1]) - (r[0] - a[0]) * (q[1] - a[1]) for q, r in zip(ring, ring[1:])]
            return all(t <= 0 for t in turns) or all(t >= 0 for t in turns)
        cut = []
        for a, b in zip(tops, tops[1:]):
            cut.append(a)
            if not fans(a, b):
                cut += [(x, line_at(top, x)) for x, _ in inside(a[0], b[0])[1:-1]]
        tops = cut + [tops[-1]]

        def vertex(p):
            return (p[0], p[1], shade(*p))
        runs, run = [], []
        for (xa, ya), (xb, yb) in zip(tops, tops[1:]):
            inner = inside(xa, xb)
            if max(height(*q) for q in inner) <= 1e-9:
                if run:
                    runs.append(run)
                    run = []
                continue
            if not run:
                run = [vertex(inner[0]), vertex((xa, ya))]
            for q in inner[1:-1]:   # a fan from the top's point
                run += [vertex(q), vertex((xa, ya))]
            run += [vertex(inner[-1]), vertex((xb, yb))]
        if run:
            runs.append(run)
        self.strips(runs)

    def polygon(self, pts, colour):
        """A simple polygon in one colour: one strip zigzagging across it
        where one does (a convex shape always), else one that repeats a
        point or two to turn (a jagged snow cap), else its triangles one by
        one; each strip's join costs two vertices, a triangle of its own
        three more."""
        order = zigzag(pts) or strip_order(pts)
        if order:
            self.strip([(x, y, colour) for x, y in order])
            return
        for tri in triangulate(pts):
            self.strip([(x, y, colour) for x, y in tri])

    def save(self, path):
        def byte(c):
            return max(0, min(255, int(round(c * 255))))
        with open(path, "w") as f:
            f.write("farPicture,%d,%d%s\n" % (self.w, self.h, "" if self.horizon is None else ",%d" % self.horizon))
            for x, y, c in self.verts:
                f.write("%s,%s,%d,%d,%d\n" % (num(x), num(y), byte(c[0]), byte(c[1]), byte(c[2])))


# How far a layer of the far picture reaches under the top of what is drawn
# next over it (rows down, columns to the side): the two edges are computed
# apart, and a pixel between them must not be left unpainted.
COVER_OVERLAP = 0.05
COVER_SIDE = 0.02


# How far (rows) a line of the shapes may stray from the picture's where
# that saves points: a quarter of a window pixel where a race shows a row
# of the picture ten pixels tall (960 x 640).
EDGE_TOLERANCE = 0.025


# How much deeper (rows) the bottom of a fill may reach, under what is drawn
# next over it, where that saves its points between two of its top's.
BOTTOM_SLACK = 0.3


def loosened(bottom, keep, slack):
    """A fill's bottom (a line hidden under what is drawn next) with its
    points between two neighbouring x of `keep` (the top's) left out where
    the straight run between those two, moved down as far as needed to lie
    under them, strays from them by no more than `slack` rows."""
    marks = [i for i, (x, _) in enumerate(bottom) if x in keep]
    drop, lift = set(), [0.0] * len(bottom)
    for i, j in zip(marks, marks[1:]):
        if j - i < 2:
            continue
        (xa, ya), (xb, yb) = bottom[i], bottom[j]
        off = [y - (ya + (yb - ya) * (x - xa) / (xb - xa)) for x, y in bottom[i + 1:j]]
        need = max(0.0, max(off))
        if need <= slack and need - min(off) <= slack:
            drop.update(range(i + 1, j))
            lift[i], lift[j] = max(lift[i], need), max(lift[j], need)
    return [(x, y + lift[k]) for k, (x, y) in enumerate(bottom) if k not in drop]


def simplified(pts, tol):
    """A line (x increasing) with the points left out that lie within `tol`
    rows of the straight run from the last point kept to the next."""
    out, i = [pts[0]], 0
    while i < len(pts) - 1:
        j = i + 1
        while j + 1 < len(pts):
            (xa, ya), (xb, yb) = pts[i], pts[j + 1]
            if any(abs(ya + (yb - ya) * (x - xa) / (xb - xa) - y) > tol for x, y in pts[i + 1:j + 1]):
                break
            j += 1
        out.append(pts[j])
        i = j
    return out


def num(v):
    v = round(v, 2)
    return ("%d" % v) if v == int(v) else ("%.2f" % v).rstrip("0")


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def line_at(pts, x):
    """The height of a line (points, x increasing) at x, flat beyond its ends."""
    if x <= pts[0][0]:
        return pts[0][1]
    i = bisect.bisect_left(pts, (x, -math.inf))
    if i >= len(pts):
        return pts[-1][1]
    (xa, ya), (xb, yb) = pts[i - 1], pts[i]
    return yb if xb == xa else ya + (yb - ya) * (x - xa) / (xb - xa)


def highest(a, b, pick=min):
    """The higher (smaller y) of two lines at every x, with the points where
    they cross."""
    xs = sorted({x for x, _ in a} | {x for x, _ in b})
    out = []
    for i, x in enumerate(xs):
        if i:
            xa = xs[i - 1]
            da, db = line_at(b, xa) - line_at(a, xa), line_at(b, x) - line_at(a, x)
            if da * db < 0:
                xc = xa + (x - xa) * da / (da - db)
                out.append((xc, line_at(a, xc)))
        out.append((x, pick(line_at(a, x), line_at(b, x))))
    return out


def lowest(a, b):
    """The lower (larger y) of two lines at every x, with the points where
    they cross."""
    return highest(a, b, max)


def straight(x0, y0, x1, y1, x2, y2):
    return abs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) <= 1e-9 * max(1.0, abs(x2 - x0))


def silhouette(polys, base):
    """The top of a range: at every x the highest (smallest y) of the row
    `base`, where its ground begins, and of its shapes (convex polygons)
    that stand on the ground, whose edge from their leftmost to their
    rightmost point lies at or below `base` (below their top they cover all
    down to the ground; a shape that does not, such as a band overhanging
    a mesa's side, has what is behind it showing under it). A line (x
    increasing); where a shape's side is upright it takes the lower of the
    two heights: it runs a little way under the shape rather than above it."""
    def standing(p):
        n = len(p)
        i = min(range(n), key=lambda i: (p[i][0], -p[i][1]))
        j = max(range(n), key=lambda i: (p[i][0], p[i][1]))
        return abs(i - j) in (1, n - 1) and min(p[i][1], p[j][1]) >= base
    polys = [p for p in polys if standing(p)]
    xs = sorted({x for p in polys for x, _ in p})
    if not xs:
        return [(0, base)]
    lines = [[(0.0, base)] for _ in zip(xs, xs[1:])]   # per interval: (slope, y at its start)
    for p in polys:
        lo, hi = min(x for x, _ in p), max(x for x, _ in p)
        for i in range(bisect.bisect_left(xs, lo), bisect.bisect_left(xs, hi)):
            xa, xb = xs[i], xs[i + 1]
            xm = (xa + xb) / 2
            top = None
            for (x0, y0), (x1, y1) in zip(p, p[1:] + p[:1]):
                if min(x0, x1) <= xm <= max(x0, x1) and x0 != x1:
                    slope = (y1 - y0) / (x1 - x0)
                    y = y0 + slope * (xm - x0)
                    if top is None or y < top[0]:
                        top = (y, slope, y0 + slope * (xa - x0))
            if top is not None:
                lines[i].append(top[1:])
    out = []
    for (xa, xb), ls in zip(zip(xs, xs[1:]), lines):
        at = [xa, xb]
        for j, (sa, ya) in enumerate(ls):
            for sb, yb in ls[j + 1:]:
                if sa != sb:
                    xc = xa + (yb - ya) / (sa - sb)
                    if xa < xc < xb:
                        at.append(xc)
        pts = [(x, min(y + s * (x - xa) for s, y in ls)) for x in sorted(at)]
        if out and out[-1][0] == xa:
            out[-1] = (xa, max(out[-1][1], pts[0][1]))
            pts = pts[1:]
        out += pts
    return out


def gradient_at(stops, y):
    """A gradient's colour ((y, colour) stops) at y, flat beyond its ends."""
    if y <= stops[0][0]:
        return stops[0][1]
    for (ya, ca), (yb, cb) in zip(stops, stops[1:]):
        if y <= yb:
            return mix(ca, cb, (y - ya) / (yb - ya))
    return stops[-1][1]


def cross(o, a, b):
    """The z of (a - o) x (b - o): above 0 when o, a, b turn anticlockwise."""
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def crosses(a, b, c, d):
    """Whether the segments ab and cd cross where neither ends."""
    return (cross(a, b, c) * cross(a, b, d) < 0) and (cross(c, d, a) * cross(c, d, b) < 0)


def triangulate(pts):
    """Triangles of a simple polygon (ear clipping)."""
    pts = list(pts)
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
    if area < 0:
        pts.reverse()

    tris = []
    while len(pts) > 3:
        n = len(pts)
        for i in range(n):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
            if cross(a, b, c) <= 1e-9:
                continue
            if any(cross(a, b, p) >= 0 and cross(b, c, p) >= 0 and cross(c, a, p) >= 0
                   for p in pts if p not in (a, b, c)):
                continue
            tris.append((a, b, c))
            del pts[i]
            break
        else:  # nothing but straight runs left
            break
    if len(pts) == 3:
        tris.append(tuple(pts))
    return tris


def goes_on(before, verts):
    """Whether a strip goes on from the one `before` with no join: it
    begins at the other's last point, or on its last edge (the triangles
    across are empty)."""
    return (before[-1][:2] == verts[0][:2] or
            len(before) > 1 and len(verts) > 1 and before[-2][:2] == verts[0][:2] and before[-1][:2] == verts[1][:2])


def zigzag(pts):
    """The polygon's points in an order whose triangle strip covers it, each
    triangle inside it and none over another (going back and forth across
    it from one point), or None when no starting point gives one."""
    return next(zigzags(pts), None)


def zigzags(pts):
    """Every such order (from each point, each way round)."""
    pts = list(pts)
    n = len(pts)

    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
    edges = list(zip(pts, pts[1:] + pts[:1]))
    for start, way in ((start, way) for way in (1, -1) for start in range(n)):
        ring = (pts[start:] + pts[:start])[::way]
        ring = ring[-1:] + ring[:-1] if way < 0 else ring
        order = [ring[0]]
        lo, hi = 1, n - 1
        while lo <= hi:
            order.append(ring[lo])
            lo += 1
            if lo <= hi:
                order.append(ring[hi])
                hi -= 1
        tris = list(zip(order, order[1:], order[2:]))
        # strip triangles alternate their winding: undo it before comparing
        signs = [cross(*t) * (1 if i % 2 == 0 else -1) for i, t in enumerate(tris)]
        if any(s * area <= 0 for s in signs):
            continue
        diagonals = list(zip(order[1:n - 2], order[2:n - 1]))   # the edges two triangles share
        if any(crosses(a, c, e, f) for a, c in diagonals for e, f in edges):
            continue
        yield order


def strip_order(pts, most_repeats=2):
    """The shortest triangle strip over a small simple polygon (a list of
    its points, some repeated: each repeat makes an empty triangle that
    turns the strip), its triangles a triangulation of it; None when none
    repeats at most most_repeats points."""
    pts = list(pts)
    n = len(pts)

    def inside(q):
        odd = False
        for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
            if (y0 > q[1]) != (y1 > q[1]) and q[0] < x0 + (q[1] - y0) * (x1 - x0) / (y1 - y0):
                odd = not odd
        return odd
    edges = {frozenset((i, (i + 1) % n)) for i in range(n)}
    diagonals = set()
    for i in range(n):
        for j in range(i + 2, n):
            if frozenset((i, j)) in edges:
                continue
            a, b = pts[i], pts[j]
            if any(crosses(a, b, pts[e], pts[(e + 1) % n]) for e in range(n)):
                continue
            if any(cross(a, b, pts[k]) == 0 and min(a[0], b[0]) <= pts[k][0] <= max(a[0], b[0]) and
                   min(a[1], b[1]) <= pts[k][1] <= max(a[1], b[1]) for k in range(n) if k not in (i, j)):
                continue
            if inside(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)):
                diagonals.add(frozenset((i, j)))
    sides = edges | diagonals

    def search(seq, tris, used, repeats):
        if len(tris) == n - 2:
            return seq
        a, b = seq[-2], seq[-1]
        for k in range(n):
            if k in (a, b):
                if repeats and k == a:
                    found = search(seq + [k], tris, used, repeats - 1)
                    if found:
                        return found
                continue
            tri = frozenset((a, b, k))
            if tri in tris or frozenset((a, k)) not in sides or frozenset((b, k)) not in sides:
                continue
            if cross(pts[a], pts[b], pts[k]) == 0:
                continue
            new = [d for d in (frozenset((a, k)), frozenset((b, k))) if d in diagonals and d not in used]
            if any(crosses(*(pts[i] for i in d), *(pts[i] for i in u)) for d in new for u in used):
                continue
            found = search(seq + [k], tris | {tri}, used | set(new), repeats)
            if found:
                return found
        return None
    for repeats in range(most_repeats + 1):
        for a in range(n):
            for b in range(n):
                if frozenset((a, b)) in sides:
                    found = search([a, b], frozenset(), {frozenset((a, b))} & diagonals, repeats)
                    if found:
                        return [pts[i] for i in found]
    return None


def ranges_colours(far, near, count):
    """Colours of `count` ranges from the farthest to the nearest."""
    return [mix(far, near, k / (count - 1)) for k in range(count)]


def race_far(assets):
    """No outlines: a race stretches the picture's rows two or three times
    more than its columns, so a line would show as a dark band. The landmarks are
    told apart by value, the far ranges pale and cool, the near ones deeper
    and warmer, each against the range or sky behind it; each ridge has a
    lit crest (hills) or lit and shadowed faces (mesas, peaks). Over them
    the sky, pale just over the land and deepening upward."""
    for i, (ground, name) in enumerate(RACE_FAR_FILE.items()):
        tint = RACE_FAR_TINT[ground]
        T = lambda colour, tint=tint: untinted(colour, tint)  # noqa: E731
        w, h = 1024, 512
        c = Canvas(w, h)
        f = FarShapes(w, h, HORIZON)
        rng = Rng(300 + i)
        feet = [over(rows) for rows in RANGE_FEET[ground]]

        def sky(top, low):
            """The sky's gradient, in the picture down to the first range's
            foot; its stops for the shapes."""
            top, low = T(style.rgb(top)), T(style.rgb(low))
            stops = [(over(SKY_ROWS), top), (HORIZON, low)]
            c.gradient(0, stops[0][0], 0, stops[1][0], [(0, top), (1, low)], rect=(0, 0, w, feet[0] + 2))
            return stops

        # The shapes: the sky, then the ranges from the farthest, each over
        # the one behind it, the sky and each range only down to the top of
        # the next (which covers the rest), so that the window's pixels are
        # painted once but for the landmarks over their own range: the
        # renderer's cost is what it paints.

        if ground == "canyon":
            # A clear desert sky over red-rock country: ranges of mesas and
            # tall buttes standing on ochre benches, their sunlit faces light
            # and their shadowed sides deep red, each under a pale caprock.
            stops = sky("#3c78c8", "#969ed4")
            lits = ranges_colours(style.rgb("#eeab88"), style.rgb("#c4502a"), len(feet))
            darks = ranges_colours(style.rgb("#c7806a"), style.rgb("#7e2814"), len(feet))
            benches = ranges_colours(style.rgb("#efd0a6"), style.rgb("#cf8d52"), len(feet))
            ranges = []   # per range: its shapes (polygon, colour), its bench colour, its top
            for k, foot in enumerate(feet):
                lit, dark = T(lits[k]), T(darks[k])
                shapes, outline = [], []   # drawn; standing on the ground (the range's top)

                def both(shape, colour, shapes=shapes):
                    c.flat(polygon(shape), colour)
                    shapes.append((shape, colour))
                x = rng.uniform(-40, 0)
                while x < w + 20:
                    butte = rng.uniform(0, 1) < 0.3
                    mw = rng.uniform(5, 9) if butte else rng.uniform(16, 46)
                    top = foot - (rng.uniform(4, 5.5) if butte else rng.uniform(2, 3.5))
                    cx = x + mw / 2
                    if butte:
                        # a tall narrow tower on a talus skirt
                        skirt = [(cx - mw * 1.5, foot + 0.5), (cx - mw * 0.6, top + (foot - top) * 0.55),
                                 (cx + mw * 0.6, top + (foot - top) * 0.55), (cx + mw * 1.5, foot + 0.5)]
                        both(skirt, dark)
                        outline.append(skirt)
                    cap = 0.5 if butte else 0.44
                    body = [(cx - mw * 0.56, foot + 0.5), (cx - mw * 0.5, top + 0.6), (cx - mw * cap, top),
                            (cx + mw * cap, top), (cx + mw * 0.5, top + 0.6), (cx + mw * 0.56, foot + 0.5)]
                    shadow = [(cx + mw * 0.1, top), (cx + mw * cap, top), (cx + mw * 0.5, top + 0.6),
                              (cx + mw * 0.56, foot + 0.5), (cx + mw * 0.16, foot + 0.5)]
                    band = [(cx - mw * cap, top), (cx + mw * cap, top), (cx + mw * (cap + 0.03), top + 0.5),
                            (cx - mw * (cap + 0.03), top + 0.5)]
                    # (as shapes, the lit face leaves out the shadowed side)
                    c.flat(polygon(body), lit)
                    outline.append(body)
                    lit_face = body[:3] + [shadow[0], shadow[-1]]
                    shapes.append((lit_face, lit))
                    for shape, colour in ((shadow, dark), (band, T(style.lighten(lits[k], 0.4)))):
                        both(shape, colour)
                    x += mw * (2.2 if butte else 1.0) + rng.uniform(2, 18)
                bench, bottom = T(benches[k]), feet[k + 1] + 1 if k + 1 < len(feet) else h
                c.flat(polygon([(0, foot), (w, foot), (w, bottom), (0, bottom)]), bench)
                ranges.append((shapes, bench, silhouette(outline, foot)))
            tops = [top for _, _, top in ranges]
            f.sky(stops, tops[0])
            for k, (shapes, bench, _top) in enumerate(ranges):
                f.groups([shapes], chain=True)   # (in their order: the mesas overlap)
                f.below([(0, feet[k]), (w, feet[k])], tops[k + 1] if k + 1 < len(feet) else h, bench)
        elif ground == "snow":
            # Ranges of sharp peaks under a winter sky, snow-capped, their
            # shadowed sides cool slate, paling with distance.
            stops = sky("#4e86cc", "#c8d8ee")
            rocks = ranges_colours(style.rgb("#b3c2d8"), style.rgb("#4f6283"), len(feet))
            shades = ranges_colours(style.rgb("#98a9c4"), style.rgb("#3a4a68"), len(feet))
            snows = ranges_colours(style.rgb("#f4f8fd"), style.rgb("#dfe8f3"), len(feet))
            snowfield = T(style.rgb("#d5dfec"))   # the plain below the nearest peaks
            ranges = []   # per range: its ridge, its lit rock's top, its colour, its shapes over it
            for k, foot in enumerate(feet):
                # every other range in the shade of the one behind it, so
                # that neighbours never run together
                dim = 0.14 if k % 2 else 0.0
                rock, shade_, snow = T(style.shade(rocks[k], dim)), T(shades[k]), T(snows[k])
                pts, x = [], rng.uniform(-30, 0)
                while x < w + 30:
                    pw = rng.uniform(12, 34)
                    pts.append((x, foot + 0.5))
                    pts.append((x + pw * rng.uniform(0.35, 0.65), foot - rng.uniform(2.5, 5)))
                    x += pw
                pts.append((x, foot + 0.5))
                bottom = feet[k + 1] + 1 if k + 1 < len(feet) else h
                c.flat(polygon(pts + [(pts[-1][0], bottom), (pts[0][0], bottom)]), rock)
                if k + 1 == len(feet):
                    c.flat(polygon([(0, foot + 0.5), (w, foot + 0.5), (w, h), (0, h)]), snowfield)
                # the lit rock leaves out each peak's shadowed side
                lit, shapes = [pts[0]], []
                for j in range(1, len(pts) - 1, 2):
                    (x0, y0), (x1, y1), (x2, y2) = pts[j - 1], pts[j], pts[j + 1]
                    # the shadowed (right) side, then the cap over both
                    shadow = [(x1, y1), (x2, y2), (x1 + (x2 - x1) * 0.25, y2)]
                    lit += [(x1, y1), shadow[2], (x2, y2)]
                    # as shapes, the peak's lit and shadowed faces in one
                    # strip, the colour changing over two empty triangles
                    # along the edge they share
                    (xs, ys) = shadow[2]
                    shapes.append(([(x0, y0, rock), (x1, y1, rock), (xs, ys, rock),
                                    (x1, y1, shade_), (xs, ys, shade_), (x2, y2, shade_)], None))
                    t = 0.5
                    cap = [(x1, y1), (x1 + (x2 - x1) * t, y1 + (y2 - y1) * t),
                           (x1 + (x2 - x1) * t * 0.5, y1 + (y2 - y1) * t * 0.75),
                           (x1, y1 + (y0 - y1) * t * 0.9),
                           (x1 + (x0 - x1) * t * 0.5, y1 + (y0 - y1) * t * 0.7),
                           (x1 + (x0 - x1) * t, y1 + (y0 - y1) * t)]
                    c.flat(polygon(shadow), shade_)
                    c.flat(polygon(cap), snow)
                    shapes.append((cap, snow))
                assert max(y for _, y in lit) == foot + 0.5, "a peak's lit face reaching below its foot"
                ranges.append((pts, foot + 0.5, rock, shapes))
            f.sky(stops, ranges[0][0])
            for k, (_ridge, foot_, rock, shapes) in enumerate(ranges):
                # the rock below the peaks' feet; the peaks, each with its
                # cap, within their own feet
                f.below([(0, foot_), (w, foot_)], ranges[k + 1][0] if k + 1 < len(ranges) else h,
                        rock if k + 1 < len(ranges) else snowfield)
                f.groups([shapes[j:j + 2] for j in range(0, len(shapes), 2)])
        else:
            # Ranges of rolling hills, the far ones pale and blue with
            # distance, the near ones a deep green; each is lit along its
            # crest and shaded toward its foot, so every ridge shows as a
            # light edge against the shade of the range behind it.
            # (as shown: within what the tint lets through, so that a crest
            # stays a lighter green and never turns the tint's own blue-grey)
            crests = ranges_colours(style.rgb("#8ca3a8"), style.rgb("#6ea64e"), len(feet))
            bases = ranges_colours(style.rgb("#71898f"), style.rgb("#2a5a2a"), len(feet))
            ridges = []
            for k, foot in enumerate(feet):
                cycles = rng.uniform(8, 14)
                ridges.append(wave_line(rng, w, foot, 1.0, [(cycles, 1.0), (cycles * 2.3, 0.3)], step=4))
            # (as shapes, each ridge with fewer points where it runs straight)
            lines = [simplified(r, EDGE_TOLERANCE) for r in ridges]
            f.sky(sky("#4a8ed0", "#94a6d0"), lines[0])
            for k, (ridge_, line, bottom) in enumerate(zip(ridges, lines, lines[1:] + [h])):
                crest, base_ = T(crests[k]), T(bases[k])
                graded_ridge(c, ridge_, h, crest, base_, HILL_SHADE_ROWS)
                f.below(line, bottom, base_, crest, HILL_SHADE_ROWS, follow=True)
        c.save(os.path.join(assets, name))
        f.save(os.path.join(assets, name.replace(".png", ".far")))


def main():
    assets, _stage = style.out_dirs(sys.argv)
    far_backgrounds(assets)
    dirt_background(assets)
    custom_far(assets)
    race_far(assets)


if __name__ == "__main__":
    main()
