#!/usr/bin/env python3
"""Track equipment and level scenery: the frames of "trackEquipment" (start-
light pole and lamps, start and finish pillars, signs, the score board's
post) and, per ground type, the trees and clouds of B and the rocks of
B + "Rocks".

Everything here is drawn by the level batches, which discard only fully
transparent pixels: every picture is saved crisp (alpha 0 or 255). Trees
and clouds are tinted by the track's colour, so they are drawn light.

Sizes follow the scales the level applies: the pole and the pillars are
drawn x 6, signs x 9 (script scale 6 x 1.5), trees x 3 to 15, clouds x 20
to 45 (x 5 more across), front rocks x 4 to 5.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style  # noqa: E402
from style import (HUD, INK, MENU, PALETTES, Canvas, circle, ellipse, polygon, rounded_rect,  # noqa: E402
                   smooth_closed, union)

EQUIP = "trackEquipment"

# The start-light pole: its frame size, and where its five lamps sit on it
# (centres in the pole's own pixels, top to bottom: red, yellow 1 to 3,
# green, the order in which they light).
POLE_W, POLE_H = 28, 124
LAMP_R = 5.5
LAMPS = [
    ("startLightRed.png", HUD["lampRed"], 14, 13),
    ("startLightRed1.png", HUD["lampYellow"], 14, 27),
    ("startLightRed2.png", HUD["lampYellow"], 14, 41),
    ("startLightRed3.png", HUD["lampYellow"], 14, 55),
    ("startLightGreen.png", HUD["lampGreen"], 14, 69),
]

SIGN_W, SIGN_H = 192, 160
METAL = style.rgb("#c9ced6")


def pole(stage):
    c = Canvas(POLE_W, POLE_H)
    # post from the housing down to a foot
    c.shape(rounded_rect(11, 76, 6, POLE_H - 82, 2), METAL)
    c.shape(rounded_rect(6, POLE_H - 9, 16, 8, 2), METAL)
    # lamp housing
    c.shape(rounded_rect(3, 4, POLE_W - 6, 74, 5), style.rgb("#4a4f5c"), shade_depth=0.06)
    for _name, _colour, x, y in LAMPS:
        c.shape(circle(x, y, LAMP_R), HUD["lampOff"], shade_depth=0.0, outline=1.5)
    c.save(style.frame_path(stage, EQUIP, "startLightTall.png"), crisp=True)


def lamps(stage):
    """Each lamp frame is a canvas twice the pole's size. The game gives the
    lamps no position, so each is centred on its pole's lower-left corner:
    the lit lamp is drawn in the upper-right quarter, at its place on the
    pole, and the packer trims the rest, keeping the offset."""
    for name, colour, x, y in LAMPS:
        c = Canvas(POLE_W * 2, POLE_H * 2)
        cx, cy = POLE_W + x, y
        c.shape(circle(cx, cy, LAMP_R + 0.5), colour, shade_depth=0.0, outline=1.5)
        c.flat(circle(cx - 1.6, cy - 1.8, 1.8), style.lighten(colour, 0.7))
        c.save(style.frame_path(stage, EQUIP, name), crisp=True)


def pillar(stage):
    """The start and finish pillars: a striped post with a chequered head."""
    w, h = 40, 150
    c = Canvas(w, h)
    post = rounded_rect(13, 40, 14, h - 44, 3)
    c.shape(post, MENU["white"])
    ctx = c.ctx
    ctx.save()
    post(ctx)
    ctx.clip()
    for i in range(12):
        y = 44 + i * 18
        c.flat(polygon([(10, y), (30, y - 8), (30, y + 1), (10, y + 9)]), HUD["stop"])
    ctx.restore()
    c.stroke(post)
    head = rounded_rect(3, 3, w - 6, 40, 4)
    c.shape(head, MENU["white"], shade_depth=0)
    ctx.save()
    head(ctx)
    ctx.clip()
    cell = (w - 6) / 4
    for row in range(4):
        for col in range(4):
            if (row + col) % 2 == 0:
                c.flat(rounded_rect(3 + col * cell, 3 + row * 10, cell, 10, 0), INK)
    ctx.restore()
    c.stroke(head)
    c.save(style.frame_path(stage, EQUIP, "startFinishSign.png"), crisp=True)


def sign(stage, name, header, board, shape="board", mark=None):
    """A standing sign. The game writes up to three lines on it: line 1
    (white) at 0.7 of the height, lines 2 and 3 (black) at 0.5 and 0.35, so
    the board has a dark header band behind line 1 and a light face behind
    the others."""
    W, H = SIGN_W, SIGN_H
    c = Canvas(W, H)
    # legs: the board stands on two posts; the frame's foot is the ground
    for x in (46, W - 58):
        c.shape(rounded_rect(x, H - 48, 12, 46, 3), MENU["woodDark"])
    top, bottom = 18, H - 36          # board from 0.225 to 0.89 of the height (from the bottom)
    left, right = 10, W - 10
    if shape == "arrow":
        outline = polygon([(left, top), (right - 26, top), (right, (top + bottom) / 2),
                           (right - 26, bottom), (left, bottom)])
    else:
        outline = rounded_rect(left, top, right - left, bottom - top, 10)
    c.shape(outline, board)
    ctx = c.ctx
    ctx.save()
    outline(ctx)
    ctx.clip()
    # header band behind line 1 (centred at 0.7 of the height from the bottom)
    band_mid = H * 0.3
    c.flat(rounded_rect(0, top, W, band_mid + 20 - top, 0), header)
    c.flat(rounded_rect(0, band_mid + 17, W, 3, 0), style.shade(header, 0.35))
    if mark == "chequer":
        cell = 12
        for i in range(0, W // cell + 1):
            for j in range(2):
                if (i + j) % 2 == 0:
                    c.flat(rounded_rect(i * cell, bottom - 2 * cell + j * cell, cell, cell, 0), INK, alpha=0.85)
    if mark == "hazard":
        for i in range(-2, W // 16 + 2):
            x = i * 16
            c.flat(polygon([(x, bottom - 14), (x + 8, bottom - 14), (x + 22, bottom), (x + 14, bottom)]), INK,
                   alpha=0.85)
    ctx.restore()
    # nail heads
    for x in (left + 10, right - 10 - (20 if shape == "arrow" else 0)):
        c.flat(circle(x, top + 8, 2.2), style.lighten(INK, 0.4))
    c.stroke(outline)
    c.save(style.frame_path(stage, EQUIP, name), crisp=True)


def signs(stage):
    wood = MENU["woodLight"]
    sign(stage, "sign1.png", style.rgb("#3d6b4a"), wood)                                 # plain board
    sign(stage, "sign2.png", HUD["stop"], style.rgb("#ffd84a"), mark="hazard")           # warning: "Jump!"
    sign(stage, "sign3.png", style.rgb("#2f5f9a"), MENU["paper"])                         # distance board
    sign(stage, "sign4.png", style.rgb("#3d6b4a"), wood, shape="arrow")                   # this way
    sign(stage, "sign5.png", INK, MENU["paper"], mark="chequer")                          # finish ahead


def score_post(stage):
    c = Canvas(28, 128)
    c.shape(rounded_rect(9, 4, 10, 120, 3), METAL)
    c.shape(rounded_rect(4, 116, 20, 10, 3), style.rgb("#7d8494"))
    c.save(style.frame_path(stage, EQUIP, "scoreBoardPost.png"), crisp=True)


# ---------------------------------------------------------------- scenery

def tree_round(c, p, w, h, rng, tall=False):
    trunk_w = w * 0.14
    c.shape(polygon([(w / 2 - trunk_w / 2, h - 2), (w / 2 - trunk_w * 0.3, h * 0.45), (w / 2 + trunk_w * 0.3, h * 0.45),
                     (w / 2 + trunk_w / 2, h - 2)]), p["trunk"])
    blobs = []
    n = 7 if not tall else 6
    for i in range(n):
        a = 2 * math.pi * i / n + rng.uniform(-0.2, 0.2)
        rx = (w * 0.36 if not tall else w * 0.26)
        ry = (h * 0.22 if not tall else h * 0.36)
        cy = h * (0.36 if not tall else 0.4)
        blobs.append((w / 2 + rx * math.cos(a), cy + ry * math.sin(a)))
    c.shape(smooth_closed(blobs), p["leaf"])
    c.flat(ellipse(w * 0.38, h * (0.26 if not tall else 0.22), w * 0.08, h * 0.04), style.lighten(p["leaf"], 0.35))


def tree_pine(c, p, w, h, snowy):
    c.shape(rounded_rect(w / 2 - 4, h - 18, 8, 16, 2), p["trunk"])
    tiers = [(0.62, 0.46, 0.82), (0.38, 0.36, 0.6), (0.14, 0.26, 0.38)]
    for top, half, base in reversed(tiers):
        pts = [(w / 2, h * top - h * 0.1), (w / 2 + w * half, h * base), (w / 2 - w * half, h * base)]
        c.shape(polygon(pts), p["leaf"], light=(-1, 0))
        if snowy:
            sx, sy = w / 2, h * top - h * 0.1
            c.flat(polygon([(sx, sy), (sx + w * half * 0.45, sy + h * 0.1), (sx + w * half * 0.2, sy + h * 0.085),
                            (sx, sy + h * 0.11), (sx - w * half * 0.25, sy + h * 0.085),
                            (sx - w * half * 0.45, sy + h * 0.1)]), (1, 1, 1))
    c.shape(polygon([(w / 2, h * 0.02), (w / 2 + w * 0.1, h * 0.12), (w / 2 - w * 0.1, h * 0.12)]),
            (1, 1, 1) if snowy else p["leaf"], shade_depth=0)


def cactus(c, p, w, h, arms):
    body = rounded_rect(w / 2 - w * 0.11, h * 0.1, w * 0.22, h * 0.88, w * 0.11)
    parts = [body]
    for side, y, up in arms:
        x0 = w / 2 + side * w * 0.1
        x1 = w / 2 + side * w * 0.32
        arm_w = w * 0.16
        horiz = rounded_rect(min(x0, x1) - (arm_w / 2 if side < 0 else 0), h * y, abs(x1 - x0) + arm_w / 2,
                             arm_w, arm_w / 2)
        vert = rounded_rect(x1 - arm_w / 2, h * (y - up), arm_w, h * up + arm_w, arm_w / 2)
        parts += [horiz, vert]
    c.shape(union(*parts), p["leaf"], light=(-1, 0), merged=True)
    for x in (w / 2 - 2, w / 2 + 3):
        c.stroke(lambda ctx, x=x: (ctx.move_to(x, h * 0.2), ctx.line_to(x, h * 0.9)),
                 style.shade(p["leaf"], 0.3), 1.2)


def shrub(c, p, w, h, rng, colour):
    """A low bush: overlapping round lobes, back ones first, resting on a
    rounded foot. The foot is a shallow arc, outlined only under the lobes:
    a bush stands on slopes as well as on the flat, where a foot cut straight
    with its line drawn across showed as a cut."""
    lobes = [(0.27, 0.58, 0.26), (0.73, 0.6, 0.24), (0.5, 0.46, 0.3), (0.36, 0.7, 0.22), (0.64, 0.72, 0.21)]
    circles = [(w * fx, h * fy, h * 1.25 * fr * rng.uniform(0.95, 1.05)) for fx, fy, fr in lobes]
    foot = h - 1 - style.OUTLINE / 2
    rx, ry = w * 0.5, h * 0.22
    arc = ellipse(w / 2, foot - ry, rx, ry)
    ctx = c.ctx
    ctx.save()
    ctx.rectangle(0, 0, w, foot - ry)
    arc(ctx)
    ctx.clip()
    for cx, cy, r in circles:
        c.shape(circle(cx, cy, r), colour)
    ctx.restore()
    ctx.save()
    for cx, cy, r in circles:
        circle(cx, cy, r + style.OUTLINE / 2)(ctx)
    ctx.clip()
    c.stroke(lambda ctx: (ctx.new_path(), ctx.save(), ctx.translate(w / 2, foot - ry), ctx.scale(rx, ry),
                          ctx.arc(0, 0, 1, 0, math.pi), ctx.restore()))
    ctx.restore()


def bare_tree(c, p, w, h):
    trunk = polygon([(w / 2 - 5, h - 2), (w / 2 - 3, h * 0.3), (w / 2 + 3, h * 0.3), (w / 2 + 5, h - 2)])
    branches = []
    for side, y, length in ((-1, 0.55, 0.36), (1, 0.45, 0.34), (-1, 0.35, 0.26), (1, 0.28, 0.22)):
        x0, y0 = w / 2, h * y
        x1, y1 = w / 2 + side * w * length, h * (y - 0.18)
        branches.append(polygon([(x0 - 2, y0 + 2), (x1, y1), (x0 + 2, y0 - 3)]))
    c.shape(union(trunk, *branches), style.rgb("#f1ede6"), shade_depth=0.04, merged=True)
    for y in (0.5, 0.62, 0.78):
        c.flat(rounded_rect(w / 2 - 3, h * y, 5, 2, 1), INK, alpha=0.8)


def cloud(c, rng, colour, w, h):
    """A cartoon cloud: round puffs of one silhouette over a flat base."""
    base = h - 4
    puffs = [(0.16, 0.72, 0.2), (0.33, 0.55, 0.3), (0.55, 0.42, 0.38), (0.76, 0.56, 0.3), (0.88, 0.72, 0.18)]
    parts = []
    for fx, fy, fr in puffs:
        r = h * fr * rng.uniform(0.92, 1.05)
        parts.append(circle(w * fx, h * fy, r))
    parts.append(rounded_rect(w * 0.1, h * 0.6, w * 0.8, base - h * 0.6, 4))
    ctx = c.ctx
    ctx.save()
    ctx.rectangle(0, 0, w, base + 0.01)
    ctx.clip()
    c.shape(union(*parts), colour, style.mix(colour, style.rgb("#a9c2dc"), 0.45), light=(0, -1),
            shade_depth=0.12, merged=True)
    ctx.restore()
    c.stroke(lambda ctx: (ctx.move_to(w * 0.1, base), ctx.line_to(w * 0.9, base)))


def rock(c, p, w, h, rng, snowy, variant):
    pts = []
    n = 7
    for i in range(n):
        a = math.pi + math.pi * i / (n - 1)
        r = rng.uniform(0.75, 1.0)
        pts.append((w / 2 + math.cos(a) * (w * 0.47) * r, h - 3 + math.sin(a) * (h - 6) * r * (0.9 if variant else 1)))
    pts = [(w * 0.04, h - 3)] + pts[1:-1] + [(w * 0.96, h - 3)]
    c.shape(polygon(pts), p["rock"], light=(-1, -1), shade_depth=0.2)
    # one crack
    c.stroke(lambda ctx: (ctx.move_to(w * 0.45, h * 0.35), ctx.line_to(w * 0.52, h * 0.55),
                          ctx.line_to(w * 0.48, h * 0.7)), INK, 1.5)
    if snowy:
        outline = polygon(pts)
        ctx = c.ctx
        ctx.save()
        outline(ctx)
        ctx.clip()
        y0 = min(q[1] for q in pts)
        wave = [(0, y0 - 2), (w, y0 - 2), (w, y0 + h * 0.3), (w * 0.75, y0 + h * 0.22), (w * 0.55, y0 + h * 0.34),
                (w * 0.3, y0 + h * 0.2), (0, y0 + h * 0.3)]
        c.flat(polygon(wave), (1, 1, 1))
        ctx.restore()
        c.stroke(outline)


def scenery(stage, ground):
    p = PALETTES[ground]
    base = style.GROUND_TYPES[ground][1]
    rng = style.Rng(11 + style.GROUND_TYPES[ground][0])
    # canvas sizes per tree frame and location: bushes are low and wide
    sizes = {
        "grass": [(72, 112), (56, 128), (80, 104), (64, 120), (96, 60)],
        "canyon": [(72, 112), (56, 128), (96, 60), (64, 120), (88, 56)],
        "snow": [(72, 112), (56, 128), (80, 104), (64, 120), (88, 96)],
        "dirt": [(72, 112), (56, 128), (80, 104), (64, 120), (96, 60)],
    }[ground]
    for i, (w, h) in enumerate(sizes, start=1):
        c = Canvas(w, h)
        if ground == "grass":
            if i in (2, 4):
                tree_round(c, p, w, h, rng, tall=True)
            elif i == 5:
                shrub(c, p, w, h, rng, p["leaf"])
            else:
                tree_round(c, p, w, h, rng)
        elif ground == "canyon":
            if i == 1:
                cactus(c, p, w, h, [(-1, 0.45, 0.22), (1, 0.35, 0.2)])
            elif i == 2:
                cactus(c, p, w, h, [(1, 0.5, 0.25)])
            elif i == 3:
                shrub(c, p, w, h, rng, p["leaf2"])
            elif i == 4:
                cactus(c, p, w, h, [(-1, 0.3, 0.18), (1, 0.5, 0.2), (-1, 0.62, 0.12)])
            else:
                shrub(c, p, w, h, rng, style.mix(p["leaf"], p["trunk"], 0.4))
        elif ground == "snow":
            if i == 3:
                bare_tree(c, p, w, h)
            else:
                tree_pine(c, p, w, h, snowy=i != 5)
        else:
            if i == 2:
                tree_pine(c, p, w, h, snowy=False)
            elif i == 5:
                shrub(c, p, w, h, rng, p["leaf2"])
            else:
                tree_round(c, p, w, h, rng, tall=i == 4)
        c.save(style.frame_path(stage, base, "tree%d.png" % i), crisp=True)
    for i in range(1, 6):
        w, h = 96 + (i % 3) * 16, 44 + (i % 2) * 8
        c = Canvas(w, h)
        white = (1, 1, 1) if ground != "canyon" else style.rgb("#fff6ea")
        cloud(c, rng, white, w, h)
        c.save(style.frame_path(stage, base, "cloud%d.png" % i), crisp=True)
    rocks = base + "Rocks"
    for name, (w, h), variant in (("rock3.png", (72, 44), 0), ("rock4.png", (60, 52), 1)):
        c = Canvas(w, h)
        rock(c, p, w, h, rng, ground == "snow", variant)
        c.save(style.frame_path(stage, rocks, name), crisp=True)
    c = Canvas(10, 10)
    c.shape(circle(5, 5, 4), HUD["stop"], outline=1.5, shade_depth=0)
    c.save(style.frame_path(stage, rocks, "redDot-10x10.png"), crisp=True)


def main():
    _assets, stage = style.out_dirs(sys.argv)
    pole(stage)
    lamps(stage)
    pillar(stage)
    signs(stage)
    score_post(stage)
    for ground in style.GROUND_TYPES:
        scenery(stage, ground)


if __name__ == "__main__":
    main()
