#!/usr/bin/env python3
"""Each location's far picture shows its landmarks in the part of it that a
race shows. A race stretches the picture about a hundred times across and
five times down, and the hillside behind the road hides all of it but the
window's top tenth or so: a window of 960 x 640 sees about 155 of its
columns and a slice of 6 to 15 of its rows, which lie, over the shipped
tracks, between rows 130 and 215 (read back from races of every location
with a far picture whose colours number its rows). So every 8-row slice of
that span, in every window-wide run of columns, must cross a ridge line: a
clear step of colour between two neighbouring rows (the edge of a hill, a
mesa or a peak against what stands behind it). The first pictures put their
ranges 50 to 80 rows high, so most slices showed one flat colour or the
inside of a single mesa.

The picture is drawn as the game draws it: the shapes of "<name>.far",
triangle strips in picture pixels, later triangles over earlier ones,
colours multiplied by the location's usual tint.

The renderer's cost is what it paints, and a software renderer's far more
than a pixel for a small triangle: so over the rows races show, at a race's
scale, every window pixel is painted, and few of them more than once. The
first shapes filled each range down to the lowest point of the next one,
and the sky down to the lowest point of the first, so that the next one
was painted over them: more than two pixels in five of the window twice.
Now each is filled only down to the top of the next; what is painted twice
is the landmarks over their own range (a mesa's caprock over its faces and
its foot under its bench, a peak's snow over its rock), a nearer range's
landmarks over the feet of those behind, and a thin margin along each join:
about a fifth of the window in the canyon, less elsewhere."""

import os
import sys

import numpy as np

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")

# The far picture of each location and its tracks' usual tint (r, g, b).
PICTURES = (("grassRaceBackground.far", (150, 165, 205)), ("canyonRaceBackground.far", (185, 160, 150)),
            ("snowRaceBackground.far", (231, 234, 244)))
ROWS = (130, 215)     # the rows races show
SLICE = 8             # rows shown at a time (at the fewest, about 6)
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
    verts = [tuple(float(v) for v in line.split(",")) for line in lines[1:]]
    return int(head[1]), int(head[2]), verts


def rasterise(verts, w, top, bottom, tint):
    """The picture's rows top..bottom (pixel centres), RGB 0..1 after tint."""
    img = np.zeros((bottom - top, w, 3))
    ys, xs = np.mgrid[top:bottom, 0:w] + 0.5
    t = np.array(tint) / 255.0
    for i in range(len(verts) - 2):
        (x0, y0, *c0), (x1, y1, *c1), (x2, y2, *c2) = verts[i:i + 3]
        det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2)
        if abs(det) < 1e-9:
            continue
        lo_x, hi_x = max(0, int(min(x0, x1, x2))), min(w, int(max(x0, x1, x2)) + 1)
        lo_y, hi_y = max(top, int(min(y0, y1, y2))), min(bottom, int(max(y0, y1, y2)) + 1)
        if lo_x >= hi_x or lo_y >= hi_y:
            continue
        px = xs[lo_y - top:hi_y - top, lo_x:hi_x]
        py = ys[lo_y - top:hi_y - top, lo_x:hi_x]
        a = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det
        b = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det
        c = 1 - a - b
        inside = (a >= -1e-9) & (b >= -1e-9) & (c >= -1e-9)
        colour = (a[..., None] * np.array(c0) + b[..., None] * np.array(c1) + c[..., None] * np.array(c2)) / 255
        region = img[lo_y - top:hi_y - top, lo_x:hi_x]
        region[inside] = (colour * t)[inside]
    return img


def blank_slices(path, tint):
    """The (first row, first column) of each slice and window that crosses no edge."""
    w, _h, verts = read_shapes(path)
    img = rasterise(verts, w, ROWS[0], ROWS[1], tint)
    step = np.abs(np.diff(img, axis=0)).max(axis=2) >= STEP  # an edge between row r and r + 1
    blank = []
    for r in range(0, ROWS[1] - ROWS[0] - SLICE + 1):
        crossed = step[r:r + SLICE - 1].any(axis=0)
        for x in range(0, w - WINDOW + 1, 16):
            if crossed[x:x + WINDOW].mean() < SHARE:
                blank.append((ROWS[0] + r, x))
    return blank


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


def painting(path):
    """The shares of the window's pixels, over the rows races show, that a
    picture leaves unpainted and that it paints more than once."""
    w, _h, verts = read_shapes(path)
    count = paint_counts(verts, w, ROWS[0], ROWS[1], SCALE)
    return (count == 0).mean(), (count > 1).mean()


def main():
    failed = 0
    for name, tint in PICTURES:
        path = os.path.join(ASSETS, name)
        faults = []
        blank = blank_slices(path, tint)
        if blank:
            rows = sorted({r for r, _ in blank})
            faults.append("%d of its slices show no landmark's edge (rows %d to %d, e.g. rows %d-%d at column %d)"
                          % (len(blank), rows[0], rows[-1] + SLICE - 1, blank[0][0], blank[0][0] + SLICE - 1,
                             blank[0][1]))
        unpainted, twice = painting(path)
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
