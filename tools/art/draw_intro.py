#!/usr/bin/env python3
"""Intro and panels: the title pictures (intro and main menu, for the
480 x 320 and 1024 x 768 windows), the game's icon (the menu picture's
rider over its landscape, for the window and the desktop), the location
panel's picture (one for
all four panels: a frame whose middle shows the location picture behind
it), its glowing pressed look, the four hanging signs and their bar.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_backgrounds  # noqa: E402
import style  # noqa: E402
from style import HUD, INK, MENU, Canvas, circle, polygon, rounded_rect  # noqa: E402

RIDER = style.rgb("#e6524a")
BIKE = MENU["button"]


def bike(c, x, y, s, angle=0.0):
    """A rider on a motorbike, wheels 2 x 13 s apart, centred on (x, y)."""
    ctx = c.ctx
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(angle)
    ctx.scale(s, s)
    line = style.OUTLINE / s * 1.2
    for wx in (-13, 13):
        c.shape(circle(wx, 6, 7), style.rgb("#2f2a36"), outline=line, shade_depth=0)
        c.shape(circle(wx, 6, 3.6), style.rgb("#c9ced6"), outline=line * 0.8, shade_depth=0)
    # swing arm and fork
    c.stroke(lambda cx: (cx.move_to(-13, 6), cx.line_to(-3, 1)), INK, 2.6)
    c.stroke(lambda cx: (cx.move_to(13, 6), cx.line_to(8, -6)), INK, 2.6)
    c.stroke(lambda cx: (cx.move_to(13, 6), cx.line_to(8, -6)), style.rgb("#c9ced6"), 1.2)
    # body: tank, seat, number plate
    body = polygon([(-12, -2), (-4, -6), (6, -7), (10, -9), (12, -6), (7, 1), (-3, 3), (-9, 1)])
    c.shape(body, BIKE, outline=line, light=(0, -1), shade_depth=0.2)
    c.shape(polygon([(-14, -4), (-6, -6), (-7, -3), (-13, -2)]), style.rgb("#3a3340"), outline=line * 0.8,
            shade_depth=0)
    # rider: leg, torso, arm, helmet
    c.shape(polygon([(-4, -6), (2, -5), (4, 0), (1, 1), (0, -3), (-5, -3)]), style.rgb("#3b5b7a"), outline=line,
            shade_depth=0)
    c.shape(polygon([(-6, -6), (-2, -17), (3, -16), (1, -6)]), RIDER, outline=line, light=(-1, 0), shade_depth=0.25)
    c.stroke(lambda cx: (cx.move_to(0, -14), cx.line_to(6, -10), cx.line_to(9, -10)), INK, 3.4)
    c.stroke(lambda cx: (cx.move_to(0, -14), cx.line_to(6, -10), cx.line_to(9, -10)), RIDER, 1.6)
    c.shape(circle(1.5, -20.5, 4.6), (1, 1, 1), outline=line, light=(-1, -1), shade_depth=0.2)
    c.shape(polygon([(2.5, -22), (6.2, -21.5), (5.8, -18.5), (2.5, -19)]), style.rgb("#3b5b7a"), outline=line * 0.7,
            shade_depth=0)
    ctx.restore()


def title(c, x, y, size):
    """The game's name, big, in the titles' face."""
    c.text("Skarvel", x + size * 0.04, y + size * 0.06, size, INK, outline=size * 0.06)
    c.text("Skarvel", x, y, size, MENU["buttonLit"], outline=size * 0.06)


def jump_scene(c, ground, seed, with_title):
    w, h = c.w, c.h
    draw_backgrounds.landscape(c, ground, seed, horizon=0.62)
    k = h / 320.0
    # a ramp in the foreground and the bike in the air above it
    ramp = polygon([(w * 0.0, h), (w * 0.0, h * 0.86), (w * 0.22, h * 0.84), (w * 0.36, h * 0.72),
                    (w * 0.38, h * 0.74), (w * 0.4, h)])
    c.shape(ramp, style.PALETTES[ground]["soil"], outline=style.OUTLINE * k, light=(-1, -1), shade_depth=0.1)
    c.flat(polygon([(w * 0.0, h * 0.86), (w * 0.22, h * 0.84), (w * 0.36, h * 0.72), (w * 0.37, h * 0.74),
                    (w * 0.22, h * 0.865), (0, h * 0.885)]), style.PALETTES[ground]["groundTop"])
    c.stroke(lambda cx: (cx.move_to(0, h * 0.86), cx.line_to(w * 0.22, h * 0.84), cx.line_to(w * 0.36, h * 0.72)),
             INK, style.OUTLINE * k)
    # speed lines behind the bike
    bx, by = w * 0.6 if with_title else w * 0.78, h * 0.5 if with_title else h * 0.6
    for i, dy in enumerate((-10, 0, 10)):
        c.stroke(lambda cx, dy=dy, i=i: (cx.move_to(bx - (60 + i * 14) * k, by + dy * k + 10 * k),
                                         cx.line_to(bx - 30 * k, by + dy * k + 4 * k)), (1, 1, 1), 3 * k, 0.9)
    bike(c, bx, by, 2.2 * k, angle=-0.35)
    if with_title:
        title(c, w * 0.5, h * 0.2, 78 * k)


def intro_and_menu(assets):
    for name, (w, h), with_title in (("introPhone.png", (480, 320), True), ("introTablet.png", (1024, 768), True),
                                     ("menuPhone.png", (480, 320), False), ("menuTablet.png", (1024, 768), False)):
        c = Canvas(w, h)
        jump_scene(c, "grass", 7, with_title)
        c.save(os.path.join(assets, name))


def app_icon(assets):
    """The game's icon, 128 x 128: the menu picture's landscape and its
    rider in the air, on a rounded square with a clear margin."""
    size = 128
    c = Canvas(size, size)
    ctx = c.ctx
    tile = rounded_rect(4, 4, size - 8, size - 8, 22)
    ctx.save()
    ctx.new_path()
    tile(ctx)
    ctx.clip()
    draw_backgrounds.landscape(c, "grass", 7, horizon=0.6, detail=0.5)
    for i, dy in enumerate((-6, 0, 6)):
        c.stroke(lambda cx, dy=dy, i=i: (cx.move_to(22 - i * 5, 82 + dy), cx.line_to(36, 76 + dy)), (1, 1, 1), 2.2,
                 0.9)
    bike(c, 68, 70, 1.85, angle=-0.35)
    ctx.restore()
    c.stroke(tile, INK, 3)
    c.save(os.path.join(assets, "icon.png"))


def panels(assets):
    """One picture for all four location panels (the game names them all
    "1"): a wooden frame whose clear middle shows the location picture
    that fades in behind it; and the glowing rim shown while pressed."""
    w, h = 384, 224
    ring_in = rounded_rect(18, 18, w - 36, h - 36, 12)
    ring_out = rounded_rect(3, 3, w - 6, h - 6, 20)
    c = Canvas(w, h)
    ctx = c.ctx
    ctx.save()
    ctx.new_path()
    ring_out(ctx)
    ring_in(ctx)
    ctx.set_fill_rule(1)
    ctx.set_source_rgb(*MENU["wood"])
    ctx.fill()
    ctx.restore()
    # the one shade: the frame's lower and right inner edges
    ctx.save()
    ctx.new_path()
    ring_out(ctx)
    ring_in(ctx)
    ctx.set_fill_rule(1)
    ctx.clip()
    c.flat(polygon([(0, h - 12), (w, h - 12), (w, h), (0, h)]), MENU["woodDark"])
    c.flat(polygon([(w - 12, 0), (w, 0), (w, h), (w - 12, h)]), MENU["woodDark"])
    for y in (9, h - 26):
        c.stroke(lambda cx, y=y: (cx.move_to(28, y + 4), cx.line_to(w - 28, y + 4)), MENU["woodDark"], 1.2, 0.6)
    ctx.restore()
    c.stroke(ring_out, INK, 3)
    c.stroke(ring_in, INK, 3)
    for x, y in ((11, 11), (w - 11, 11), (11, h - 11), (w - 11, h - 11)):
        c.flat(circle(x, y, 3), style.lighten(INK, 0.3))
    c.save(os.path.join(assets, "1-panel.png"))
    c = Canvas(w, h)
    for width, alpha in ((22, 0.18), (14, 0.35), (8, 0.6), (4, 1.0)):
        c.stroke(rounded_rect(11, 11, w - 22, h - 22, 16), MENU["glow"], width, alpha)
    c.save(os.path.join(assets, "frames-glow.png"))


# The locations' names, as the configuration names them (the finish board,
# the loading screen, the leaderboards).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from config.level_structure import VALUES as _STRUCTURE  # noqa: E402

LOCATION_NAMES = _STRUCTURE["terrainNames"]


def level_signs(assets):
    """The hanging signs over the location panels (160 x 60, the size of
    their physics box), each with its location's number and name; 4 is the
    player's own tracks and carries a pencil."""
    for n in range(1, 5):
        c = Canvas(160, 60)
        board = rounded_rect(2, 2, 156, 54, 10)
        c.flat(rounded_rect(2, 5, 156, 54, 10), INK)
        c.shape(board, MENU["woodLight"], light=(0, -1), shade_depth=0.14)
        for y in (20, 38):
            c.stroke(lambda cx, y=y: (cx.move_to(12, y), cx.line_to(148, y)), MENU["woodDark"], 1.2, 0.45)
        for x in (14, 146):
            c.flat(circle(x, 12, 3), style.lighten(INK, 0.35))
        name = LOCATION_NAMES[n - 1]
        c.text(str(n), 26, 29, 34, (1, 1, 1), outline=3)
        size = 22
        while size > 14 and c.text_width(name, size) > (84 if n == 4 else 104):
            size -= 1
        c.text(name, 44, 30, size, (1, 1, 1), outline=2.5, align="left")
        if n == 4:
            ctx = c.ctx
            ctx.save()
            ctx.translate(145, 30)
            ctx.rotate(-math.pi / 4)
            c.shape(rounded_rect(-4, -16, 8, 26, 2), HUD["amber"], outline=1.5, shade_depth=0)
            c.shape(polygon([(-4, 10), (4, 10), (0, 17)]), MENU["paper"], outline=1.5, shade_depth=0)
            ctx.restore()
        c.save(os.path.join(assets, "levelSign%d.png" % n))
    c = Canvas(6, 32)
    c.flat(rounded_rect(0, 0, 6, 32, 0), INK)
    c.flat(rounded_rect(1, 0, 4, 32, 0), style.rgb("#9aa1ab"))
    c.flat(rounded_rect(1, 0, 1, 32, 0), style.rgb("#c9ced6"))
    c.save(os.path.join(assets, "signBar.png"))


def main():
    assets, _stage = style.out_dirs(sys.argv)
    intro_and_menu(assets)
    app_icon(assets)
    panels(assets)
    level_signs(assets)


if __name__ == "__main__":
    main()
