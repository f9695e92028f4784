#!/usr/bin/env python3
"""The ground's lips: one picture per ground type, "<type>GroundLip.png",
laid along the road's near edge and down the top of the ground's front
face, repeating along the track (tools/config/level_ground_scenery.py says
how high and how often). Top to bottom: the material's edge standing over
the road's edge (grass blades, a red-rock ledge, a snow cornice, trodden
earth), then the edge itself, then the face's own texture (roots and soil,
rock strata, packed snow and ice, earth and stones) fading out into the
face's flat colour.

Drawn in the ground's untinted colours: the game tints the lip with the
track's light, as it tints the layers, so the two match. Each picture
repeats across its width without a seam (every shape is drawn a second
time one width over).
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style  # noqa: E402
from style import Canvas, Rng, ellipse, polygon, smooth_closed  # noqa: E402

W, H = 256, 64
EDGE = 14      # rows above the road's edge (the configuration's rise)
BAND = 30      # the edge band ends here; the face's texture below fades out


def rgb(r, g, b):
    return (r / 255.0, g / 255.0, b / 255.0)


def wrapped(c, draw):
    """Draws a shape at x and one width to either side: the picture tiles."""
    for dx in (-W, 0, W):
        draw(dx)


def band(c, top, bottom, colour):
    """Fills the band between two lines across the picture, each given as
    points from left to right."""
    c.flat(lambda ctx: (ctx.move_to(*top[0]), [ctx.line_to(*p) for p in top[1:]],
                        [ctx.line_to(*p) for p in reversed(bottom)], ctx.close_path()), colour)


def fade(c, colour):
    """The face's texture fades into its flat colour toward the bottom: the
    texture's alpha falls to nothing over the lower rows."""
    import cairo
    ctx = c.ctx
    ctx.save()
    g = cairo.LinearGradient(0, BAND, 0, H)
    g.add_color_stop_rgba(0, 0, 0, 0, 1)
    g.add_color_stop_rgba(0.45, 0, 0, 0, 1)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.set_operator(cairo.OPERATOR_DEST_IN)
    ctx.rectangle(0, BAND, W, H - BAND)
    ctx.set_source(g)
    ctx.fill()
    ctx.restore()


def face_texture(c, rng, face, dark, light, stones, strata):
    """The face below the band: its colour, strata lines and stones."""
    c.flat(polygon([(0, BAND - 2), (W, BAND - 2), (W, H), (0, H)]), face)
    for k in range(strata):
        y0 = BAND + 6 + k * (H - BAND) / (strata + 0.5)
        pts = []
        for i in range(0, W + 1, 16):
            pts.append((i, y0 + 2.5 * math.sin(2 * math.pi * (i / W) * (1 + k) + k)))
        for dx in (0,):
            c.stroke(lambda ctx, pts=pts: (ctx.move_to(*pts[0]), [ctx.line_to(*p) for p in pts[1:]]), dark, 1.6,
                     alpha=0.55)
    for _ in range(stones):
        x, y = rng.uniform(0, W), rng.uniform(BAND + 4, H - 6)
        rx, ry = rng.uniform(2.5, 5.5), rng.uniform(1.8, 3.5)
        wrapped(c, lambda dx, x=x, y=y, rx=rx, ry=ry: (
            c.flat(ellipse(x + dx, y, rx, ry), dark, 0.9),
            c.flat(ellipse(x + dx - 0.8, y - 0.8, rx * 0.6, ry * 0.5), light, 0.9)))


def grass(assets):
    rng = Rng(71)
    c = Canvas(W, H)
    soil, soil_dark, soil_light = rgb(160, 110, 72), rgb(112, 74, 46), rgb(196, 146, 100)
    face_texture(c, rng, soil, soil_dark, soil_light, 26, 3)
    # roots hanging from the turf
    for _ in range(14):
        x = rng.uniform(0, W)
        ln = rng.uniform(6, 14)
        wrapped(c, lambda dx, x=x, ln=ln: c.stroke(
            lambda ctx: (ctx.move_to(x + dx, BAND - 2), ctx.curve_to(x + dx + 2, BAND + ln * 0.4, x + dx - 2,
                                                                     BAND + ln * 0.7, x + dx + 1, BAND + ln)),
            soil_dark, 1.2, alpha=0.8))
    fade(c, soil)
    # the turf: a dark underside, the green mat and blades over the edge
    turf_dark, turf, turf_light = rgb(82, 150, 60), rgb(120, 196, 86), rgb(168, 226, 118)
    c.flat(polygon([(0, EDGE + 2), (W, EDGE + 2), (W, BAND), (0, BAND)]), turf_dark)
    bottom = [(i, BAND + 2.5 * math.sin(i / W * 2 * math.pi * 8) + 1.5 * math.sin(i / W * 2 * math.pi * 19))
              for i in range(0, W + 1, 4)]
    band(c, [(0, EDGE), (W, EDGE)], bottom, turf_dark)
    c.flat(polygon([(0, EDGE), (W, EDGE), (W, EDGE + 9), (0, EDGE + 9)]), turf)
    for _ in range(120):
        x = rng.uniform(0, W)
        h = rng.uniform(5, EDGE + 2)
        lean = rng.uniform(-3, 3)
        colour = turf_light if rng.next() < 0.4 else turf
        wrapped(c, lambda dx, x=x, h=h, lean=lean, colour=colour: c.flat(
            polygon([(x + dx - 1.6, EDGE + 4), (x + dx + lean, EDGE + 4 - h), (x + dx + 1.6, EDGE + 4)]), colour))
    c.save(os.path.join(assets, "grassGroundLip.png"))


def canyon(assets):
    rng = Rng(72)
    c = Canvas(W, H)
    rock, rock_dark, rock_light = rgb(200, 110, 70), rgb(150, 74, 46), rgb(232, 150, 100)
    face_texture(c, rng, rock, rock_dark, rock_light, 12, 5)
    fade(c, rock)
    # the ledge: a pale cap of the road's sandstone, broken into slabs with
    # dark cracks, overhanging a shadowed lip
    cap, cap_light, cap_dark = rgb(236, 170, 112), rgb(250, 204, 148), rgb(170, 92, 58)
    c.flat(polygon([(0, EDGE + 10), (W, EDGE + 10), (W, BAND), (0, BAND)]), cap_dark)
    x = 0.0
    slabs = []
    while x < W:
        w = rng.uniform(22, 44)
        slabs.append((x, min(w, W - x), rng.uniform(-2.5, 2.0)))
        x += w
    for x0, w, top in slabs:
        c.flat(polygon([(x0 + 1, EDGE + top), (x0 + w - 1, EDGE + top + rng.uniform(-1, 1)), (x0 + w - 2, EDGE + 11),
                        (x0 + 2, EDGE + 12)]), cap)
        c.flat(polygon([(x0 + 2, EDGE + top + 1), (x0 + w - 3, EDGE + top + 1), (x0 + w - 4, EDGE + top + 3.5),
                        (x0 + 3, EDGE + top + 3.5)]), cap_light)
        c.stroke(lambda ctx, x0=x0: (ctx.move_to(x0 + 0.5, EDGE - 1), ctx.line_to(x0 + 1.5, EDGE + 12)), cap_dark, 1.4)
    for _ in range(10):
        x = rng.uniform(0, W)
        wrapped(c, lambda dx, x=x: c.flat(ellipse(x + dx, EDGE - 0.5, rng.uniform(2, 4), 2), cap, 1.0))
    c.save(os.path.join(assets, "canyonGroundLip.png"))


def snow(assets):
    rng = Rng(73)
    c = Canvas(W, H)
    ice, ice_dark, ice_light = rgb(150, 168, 196), rgb(112, 128, 162), rgb(206, 222, 240)
    face_texture(c, rng, ice, ice_dark, ice_light, 10, 4)
    fade(c, ice)
    # the cornice: a rounded white roll over the edge, blue in its shadow,
    # with icicles under it
    white, shadow = rgb(252, 253, 255), rgb(198, 214, 236)
    for _ in range(40):
        x = rng.uniform(0, W)
        ln = rng.uniform(4, 13)
        wrapped(c, lambda dx, x=x, ln=ln: c.flat(
            polygon([(x + dx - 2, EDGE + 14), (x + dx, EDGE + 14 + ln), (x + dx + 2, EDGE + 14)]), ice_light))
    bumps = [(i, EDGE - 2.5 - 2.5 * math.sin(i / W * 2 * math.pi * 6) - 1.2 * math.sin(i / W * 2 * math.pi * 15))
             for i in range(0, W + 1, 4)]
    under = [(i, EDGE + 15 + 1.5 * math.sin(i / W * 2 * math.pi * 9)) for i in range(0, W + 1, 4)]
    band(c, bumps, under, shadow)
    mid = [(x, y + 4) for x, y in under]
    band(c, bumps, [(x, y - 7) for x, y in mid], white)
    for _ in range(30):
        x = rng.uniform(0, W)
        wrapped(c, lambda dx, x=x: c.flat(ellipse(x + dx, EDGE + 2, 1.2, 1.2), rgb(225, 236, 250), 1.0))
    c.save(os.path.join(assets, "snowGroundLip.png"))


def dirt(assets):
    rng = Rng(74)
    c = Canvas(W, H)
    earth, earth_dark, earth_light = rgb(130, 88, 55), rgb(92, 60, 36), rgb(170, 122, 80)
    face_texture(c, rng, earth, earth_dark, earth_light, 30, 3)
    fade(c, earth)
    # trodden earth: a lighter, crumbling edge with sparse tufts
    edge, edge_light = rgb(190, 140, 92), rgb(214, 170, 118)
    rim = [(i, EDGE + 1 + 1.5 * math.sin(i / W * 2 * math.pi * 11)) for i in range(0, W + 1, 4)]
    band(c, rim, [(0, BAND), (W, BAND)], edge)
    band(c, rim, [(x, y + 4) for x, y in rim], edge_light)
    for _ in range(14):
        x = rng.uniform(0, W)
        wrapped(c, lambda dx, x=x: [c.flat(polygon([(x + dx + k * 2 - 1.2, EDGE + 3), (x + dx + k * 3, EDGE - 6),
                                                    (x + dx + k * 2 + 1.2, EDGE + 3)]), rgb(150, 170, 110))
                                    for k in (-1, 0, 1)])
    c.save(os.path.join(assets, "dirtGroundLip.png"))


def main():
    assets, _stage = style.out_dirs(sys.argv)
    grass(assets)
    canyon(assets)
    snow(assets)
    dirt(assets)


if __name__ == "__main__":
    main()
