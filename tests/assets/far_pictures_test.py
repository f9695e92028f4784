#!/usr/bin/env python3
"""Each location's far picture is far land under a sky, as a race shows it.
A race stretches the picture about a hundred times across and five times
down and keeps the row the picture names as its horizon level with the
eye, so a window sees the same rows over that row on every track: in a
race its top third reaches from about the horizon to 17 to 27 rows over
it, the hillside behind the road hiding all below 1 to 22 rows over it; the
finish board's view reaches 43 rows over it and down to 18 rows under it.
The first layered pictures stacked their ranges a few rows apart over every
row a race showed, so a race's window showed ranges up to its top and no
sky anywhere. So:

- every row from RANGES_TOP to SKY_TOP rows over the horizon is sky, in
  every column: blue over red by more than 25 and not below green, under
  the tint of each of the location's tracks;
- the land stands in the rows under RANGES_TOP: every window-wide run of
  columns crosses a ridge line there (a clear step of colour between two
  neighbouring rows: a hill, a mesa or a peak against what stands behind
  it) in most of its columns.

The picture is drawn as the game draws it: the shapes of "<name>.far",
triangle strips in picture pixels, later triangles over earlier ones,
colours multiplied by the track's tint.

The renderer's cost is what it paints, and a software renderer's far more
than a pixel for a small triangle: so over the rows races show, at a race's
scale, every window pixel is painted, and few of them more than once (each
range is filled only down to the top of the next; what is painted twice is
the landmarks over their own range and a thin margin along each join)."""

import glob
import os
import sys

import numpy as np

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")

# The far picture of each location, by the tracks' first digit.
PICTURES = (("grassRaceBackground.far", "0"), ("canyonRaceBackground.far", "1"), ("snowRaceBackground.far", "2"))
RANGES_TOP = 10       # rows over the horizon the land may reach
SKY_TOP = 45          # rows over the horizon checked for sky (the board's view shows 43)
SHOWN = (45, 20)      # rows over and under the horizon races show
SUB = 4               # raster rows per picture row, for the land's thin shapes
WINDOW = 155          # columns a window shows
STEP = 0.06           # the smallest step of colour (0 to 1, any channel) that reads as an edge
SHARE = 0.5           # of the columns in each window, at least this many cross an edge
SCALE = (3, 4)        # window pixels per column and per row at 480 x 320 (rows 3 to 5)
TWICE = 0.25          # the share of those pixels a picture may paint more than once


def read_shapes(path):
    with open(path) as f:
        lines = [line.strip() for line in f if line.strip()]
    head = lines[0].split(",")
    assert head[0] == "farPicture", path
    horizon = int(head[3]) if len(head) > 3 else None
    verts = [tuple(float(v) for v in line.split(",")) for line in lines[1:]]
    return int(head[1]), int(head[2]), horizon, verts


def track_tints(location):
    """The far picture's tints of a location's shipped tracks."""
    tints = set()
    for path in glob.glob(os.path.join(ASSETS, location + "_*")):
        header = dict(line.strip().split(",", 1) for line in open(path) if line.startswith("bgImage2_"))
        tints.add(tuple(int(header["bgImage2_" + c]) for c in "rgb"))
    return sorted(tints)


def rasterise(verts, w, top, bottom, tint, sub=1):
    """The picture's rows top..bottom (each `sub` raster rows, at their
    centres), RGB 0..1 after tint."""
    img = np.zeros(((bottom - top) * sub, w, 3))
    ys, xs = np.mgrid[0:(bottom - top) * sub, 0:w] + 0.5
    ys = top + ys / sub
    t = np.array(tint) / 255.0
    for i in range(len(verts) - 2):
        (x0, y0, *c0), (x1, y1, *c1), (x2, y2, *c2) = verts[i:i + 3]
        det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2)
        if abs(det) < 1e-9:
            continue
        lo_x, hi_x = max(0, int(min(x0, x1, x2))), min(w, int(max(x0, x1, x2)) + 1)
        lo_y = max(0, int((min(y0, y1, y2) - top) * sub))
        hi_y = min(img.shape[0], int((max(y0, y1, y2) - top) * sub) + 1)
        if lo_x >= hi_x or lo_y >= hi_y:
            continue
        px = xs[lo_y:hi_y, lo_x:hi_x]
        py = ys[lo_y:hi_y, lo_x:hi_x]
        a = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det
        b = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det
        c = 1 - a - b
        inside = (a >= -1e-9) & (b >= -1e-9) & (c >= -1e-9)
        colour = (a[..., None] * np.array(c0) + b[..., None] * np.array(c1) + c[..., None] * np.array(c2)) / 255
        region = img[lo_y:hi_y, lo_x:hi_x]
        region[inside] = (colour * t)[inside]
    return img


def not_sky(verts, w, horizon, tint):
    """The shares of the rows RANGES_TOP to SKY_TOP over the horizon that are
    not sky-blue under the tint, and the lowest such row (rows over the
    horizon), or None."""
    img = np.round(rasterise(verts, w, horizon - SKY_TOP, horizon - RANGES_TOP, tint) * 255)
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    bad = ~((b - r > 25) & (b >= g))
    rows = np.nonzero(bad.any(axis=1))[0]
    return bad.mean(), (SKY_TOP - rows.max() - 1 if len(rows) else None)


def blank_windows(verts, w, horizon, tint):
    """The first columns of the windows whose land crosses no edge in most
    of their columns."""
    img = rasterise(verts, w, horizon - RANGES_TOP, horizon + 1, tint, SUB)
    step = np.abs(np.diff(img, axis=0)).max(axis=2) >= STEP
    crossed = step.any(axis=0)
    return [x for x in range(0, w - WINDOW + 1, 16) if crossed[x:x + WINDOW].mean() < SHARE]


def paint_counts(verts, w, top, bottom, scale):
    """How many times each window pixel is painted, over the picture's rows
    top..bottom and its whole width at `scale` (window pixels per column and
    row), as a rasteriser paints: the vertices in fixed point (1/256 of a
    pixel), a pixel painted by a triangle holding its centre, one on an
    edge by one triangle of the two sharing it (the top-left rule)."""
    sx, sy = scale
    count = np.zeros(((bottom - top) * sy, w * sx), np.int16)
    height, width = count.shape
    fix = 256
    for i in range(len(verts) - 2):
        p = [(int(round(v[0] * sx * fix)), int(round((v[1] - top) * sy * fix))) for v in verts[i:i + 3]]
        area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])
        if area == 0:
            continue
        if area < 0:
            p[1], p[2] = p[2], p[1]
        lo_x, hi_x = max(0, min(x for x, _ in p) // fix), min(width, max(x for x, _ in p) // fix + 1)
        lo_y, hi_y = max(0, min(y for _, y in p) // fix), min(height, max(y for _, y in p) // fix + 1)
        if lo_x >= hi_x or lo_y >= hi_y:
            continue
        ys, xs = (np.mgrid[lo_y:hi_y, lo_x:hi_x].astype(np.int64) * fix + fix // 2)
        inside = np.ones(xs.shape, bool)
        for (ax, ay), (bx, by) in ((p[0], p[1]), (p[1], p[2]), (p[2], p[0])):
            e = (bx - ax) * (ys - ay) - (by - ay) * (xs - ax)
            inside &= (e > 0) | ((e == 0) & ((by > ay) or (by == ay and bx < ax)))
        count[lo_y:hi_y, lo_x:hi_x] += inside
    return count


def main():
    failed = 0
    for name, location in PICTURES:
        w, _h, horizon, verts = read_shapes(os.path.join(ASSETS, name))
        faults = []
        if horizon is None:
            print("FAIL %s: names no horizon row" % name)
            failed += 1
            continue
        tints = track_tints(location)
        if not tints:
            faults.append("no track of location %s found" % location)
        skyless = [(not_sky(verts, w, horizon, tint), tint) for tint in tints]
        skyless = [((share, lowest), tint) for (share, lowest), tint in skyless if share]
        if skyless:
            (share, lowest), tint = max(skyless)
            faults.append("under %d of its tracks' tints the rows %d to %d over the horizon are not all sky "
                          "(under %s, %.3f of them are not; something reaches %d rows over it)"
                          % (len(skyless), RANGES_TOP, SKY_TOP, tint, share, lowest + 1))
        blank = blank_windows(verts, w, horizon, tints[0] if tints else (255, 255, 255))
        if blank:
            faults.append("%d windows show no landmark's edge in the land's rows (e.g. at column %d)"
                          % (len(blank), blank[0]))
        count = paint_counts(verts, w, horizon - SHOWN[0], horizon + SHOWN[1], SCALE)
        unpainted, twice = (count == 0).mean(), (count > 1).mean()
        if unpainted:
            faults.append("%.5f of the window's pixels left unpainted" % unpainted)
        if twice > TWICE:
            faults.append("%.2f of the window's pixels painted more than once (at most %.2f)" % (twice, TWICE))
        if faults:
            failed += 1
            print("FAIL %s: %s" % (name, "; ".join(faults)))
        else:
            print("ok %s (%.3f of the window's pixels painted more than once)" % (name, twice))
    print("%d passed, %d failed" % (len(PICTURES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
