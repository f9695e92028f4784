#!/usr/bin/env python3
"""Pictures of the parts nothing in the game opens: the parallax sheets
"<name>-per-4.pvr" (one per location: a cloud strip at (62, 0) and a
mountain strip at (62, 524), 900 x 500 each, on a 1024 x 1024 uncompressed
PVR, version 2, RGBA4444), the loading bar "loadingBar.png" (the bar's back
and front in one image) and the tutorial's arrow "tutorialArrow.png" (white,
tinted by the game).
"""

import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style  # noqa: E402
from style import INK, PALETTES, Canvas, Rng, polygon, rounded_rect  # noqa: E402
from draw_backgrounds import line_path, soft_cloud, wave_line  # noqa: E402

# The parallax sheet of each location, named by its ground types'
# "background" -> "imageName" (the custom tracks' dirt shares the meadows').
PARALLAX_SHEETS = {"grass": "grassParallax", "canyon": "canyonParallax", "snow": "snowParallax"}
SHEET = 1024
STRIP_X, CLOUDS_Y, MOUNTAINS_Y, STRIP_W, STRIP_H = 62, 0, 524, 900, 500

# The loading bar: front (full width 200) at (0, 4), back at (200, 0). The
# game reads the back's x as the front's full width.
BAR_FRONT = (0, 4, 200, 16)
BAR_BACK = (200, 0, 208, 24)


def write_pvr_rgba4444(path, pixels):
    """A version-2 PVR of straight RGBA, top row first, 4 bits a channel."""
    h, w = pixels.shape[:2]
    p = (pixels.astype(np.uint16) + 8) // 17  # 0..255 -> 0..15, rounded
    packed = (p[:, :, 0] << 12) | (p[:, :, 1] << 8) | (p[:, :, 2] << 4) | p[:, :, 3]
    data = packed.astype("<u2").tobytes()
    # header size, height, width, mipmaps, flags (0x10 RGBA4444), data
    # length, bits per pixel, red/green/blue/alpha masks, tag "PVR!", surfaces
    header = struct.pack("<13I", 52, h, w, 0, 0x10, len(data), 16, 0xF000, 0x0F00, 0x00F0, 0x000F,
                         0x21525650, 1)
    with open(path, "wb") as f:
        f.write(header + data)


def parallax_sheet(assets, ground, name, seed):
    p = PALETTES[ground]
    c = Canvas(SHEET, SHEET)
    rng = Rng(seed)
    # clouds: soft white lobes drifting in a band, on nothing
    for i in range(9):
        x = STRIP_X + 60 + i * 95 + rng.uniform(-20, 20)
        y = CLOUDS_Y + rng.uniform(90, 380)
        soft_cloud(c, x, y, rng.uniform(28, 52))
    # mountains: two ranges of the location's far colours, sky left clear
    c.ctx.save()
    c.ctx.rectangle(STRIP_X, MOUNTAINS_Y, STRIP_W, STRIP_H)
    c.ctx.clip()
    top = MOUNTAINS_Y
    for colour, base, amp, waves, line in ((p["far"], top + 250, 110, [(1.0, 1.0), (2.0, 0.45), (5.0, 0.15)], 1.5),
                                           (p["mid"], top + 340, 70, [(1.5, 1.0), (3.0, 0.35)], 2.0)):
        # the game shows a mirrored copy beside each picture, so the edges
        # always meet their own reflection
        pts = [(STRIP_X + x, y) for x, y in wave_line(rng, STRIP_W, base, amp, waves)]
        c.shape(line_path(pts, top + STRIP_H), colour, outline=line, shade_depth=0)
    c.ctx.restore()
    write_pvr_rgba4444(os.path.join(assets, name + "-per-4.pvr"), c.rgba())


def loading_bar(assets):
    c = Canvas(512, 32)
    bx, by, bw, bh = BAR_BACK
    c.shape(rounded_rect(bx + 1, by + 1, bw - 2, bh - 2, 8), style.rgb("#3a3147"), outline=style.OUTLINE,
            shade_depth=0)
    fx, fy, fw, fh = BAR_FRONT
    c.gradient(fx, fy, fx, fy + fh, [(0, style.rgb("#ffd45e")), (1, style.rgb("#f08a24"))],
               rect=(fx, fy, fw, fh))
    c.save(os.path.join(assets, "loadingBar.png"))


def tutorial_arrow(assets):
    c = Canvas(64, 32)
    arrow = polygon([(3, 11), (40, 11), (40, 3), (61, 16), (40, 29), (40, 21), (3, 21)])
    c.shape(arrow, (1, 1, 1), style.rgb("#d8d8d8"), outline=style.OUTLINE)
    c.save(os.path.join(assets, "tutorialArrow.png"))


def main():
    assets, _stage = style.out_dirs(sys.argv)
    for i, (ground, name) in enumerate(PARALLAX_SHEETS.items()):
        parallax_sheet(assets, ground, name, 700 + i)
    loading_bar(assets)
    tutorial_arrow(assets)


if __name__ == "__main__":
    main()
