#!/usr/bin/env python3
"""HUD and hints: the race HUD's frames of "buttons" (mini-map frame and
dots, first-touch hints over the pedals and for tilting, speedometer dial
and needle, the lean sliders' pictures, count-down and result badges, the
collected-item icon, the tutorial's pictures) and the two character maps
("number_fonts_2.png" for the race clock, "goldNumbers.png" for the item
counter).

The mini-map's white dot is tinted green for the second player and the
hint pictures blink over the pads: all are drawn light.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_menus  # noqa: E402
import style  # noqa: E402
from style import HUD, INK, MENU, Canvas, circle, ellipse, polygon, rounded_rect, star  # noqa: E402

SHEET = "buttons"
STAGE = None


def save(c, name, also_plain_in=None):
    c.save(style.frame_path(STAGE, SHEET, name))
    if also_plain_in:
        c.save(os.path.join(also_plain_in, name))


def gps(assets):
    """The map's frame: the game draws the profile in (4, 4, 166, 76) of a
    170 x 80 area with the frame at x - 4, so the middle stays clear. The
    plate inside the ring is opaque: rocks and signs passing behind it would
    otherwise show through the profile."""
    w, h = 178, 80
    c = Canvas(w, h)
    ctx = c.ctx
    outer = rounded_rect(1, 1, w - 2, h - 2, 10)
    inner = rounded_rect(8, 5, w - 16, h - 10, 6)
    c.flat(outer, HUD["panel"])
    c.gradient(0, 5, 0, h - 5, [(0, style.lighten(HUD["panel"], 0.12)), (1, style.shade(HUD["panel"], 0.25))],
               rect=(8, 5, w - 16, h - 10))
    ctx.save()
    ctx.new_path()
    outer(ctx)
    inner(ctx)
    ctx.set_fill_rule(1)  # even-odd: the ring only
    ctx.set_source_rgb(*MENU["paper"])
    ctx.fill()
    ctx.restore()
    c.stroke(outer)
    c.stroke(inner, INK, 1.5)
    save(c, "gpsMap.png", also_plain_in=assets)
    for name, colour in (("gpsDotA.png", HUD["rivalA"]), ("gpsDotB.png", HUD["rivalB"]),
                         ("gpsDotC.png", HUD["player"]), ("gpsDotD.png", HUD["ghost"])):
        c = Canvas(10, 10)
        c.shape(circle(5, 5, 3.8), colour, outline=style.OUTLINE_THIN, shade_depth=0)
        save(c, name)


def clock_plate():
    """The plate behind the race clock: six of the clock's 16 x 22 cells
    and a narrow margin (the pause button is close on the left), dark, so
    the light digits read over a pale sky or a sign passing under them."""
    w, h = 104, 28
    c = Canvas(w, h)
    plate = rounded_rect(1, 1, w - 2, h - 2, 9)
    c.flat(plate, HUD["panel"])
    c.gradient(0, 1, 0, h - 1, [(0, style.lighten(HUD["panel"], 0.15)), (1, style.shade(HUD["panel"], 0.2))],
               rect=(3, 3, w - 6, h - 6))
    c.stroke(plate, MENU["paper"], 1.5)
    save(c, "clockPlate.png")


def pedal(name, colour, glyph):
    c = Canvas(72, 72)
    c.flat(circle(36, 38, 32), INK, 0.25)
    c.shape(circle(36, 36, 31), colour, light=(0, -1), shade_depth=0.1)
    c.flat(circle(36, 36, 24), (1, 1, 1), 0.25)
    if glyph == "gas":
        c.shape(polygon([(36, 14), (54, 34), (43, 34), (43, 56), (29, 56), (29, 34), (18, 34)]), (1, 1, 1),
                shade_depth=0)
    else:
        c.shape(rounded_rect(22, 22, 28, 28, 5), (1, 1, 1), shade_depth=0)
    save(c, name)


def hints():
    pedal("hintGas.png", HUD["go"], "gas")
    pedal("hintBrake.png", HUD["stop"], "brake")
    # tilt: the bike leaning, with a curved arrow each way (the arrow keys)
    c = Canvas(104, 64)
    for sgn in (-1, 1):
        def arc(ctx, sgn=sgn):
            ctx.new_sub_path()
            if sgn < 0:
                ctx.arc_negative(52, 52, 40, -math.pi * 0.55, -math.pi * 0.9)
            else:
                ctx.arc(52, 52, 40, -math.pi * 0.45, -math.pi * 0.1)
        c.stroke(arc, INK, 9)
        c.stroke(arc, HUD["face"], 4.5)
        a = -math.pi * (0.9 if sgn < 0 else 0.1)
        tx, ty = 52 + 40 * math.cos(a), 52 + 40 * math.sin(a)
        c.shape(polygon([(tx - 8, ty - 2), (tx + 8, ty - 2), (tx, ty + 9)]), HUD["face"], shade_depth=0)
    c.ctx.save()
    c.ctx.translate(52, 44)
    c.ctx.rotate(-0.25)
    for x in (-13, 13):
        c.shape(circle(x, 6, 7), INK, outline=0, shade_depth=0)
        c.flat(circle(x, 6, 3), HUD["face"])
    c.shape(polygon([(-13, 6), (-4, -6), (10, -6), (13, 6), (3, 2)]), HUD["amber"], shade_depth=0)
    c.ctx.restore()
    save(c, "hintTilt.png")


def speedometer():
    """The dial (shown 80 points wide at 480 x 320) and its needle. The face
    is opaque, its ticks thick enough to survive the scaling down, and the
    needle a light amber with a dark edge: a red needle on the dark face was
    lost at the phone's size."""
    s = 96
    c = Canvas(s, s)
    c.flat(circle(48, 50, 45), INK, 0.3)
    c.shape(circle(48, 48, 45), HUD["panel"], light=(0, -1), shade_depth=0.06)
    c.flat(circle(48, 48, 39), style.shade(HUD["panel"], 0.2))
    # ticks over 150 degrees from lower left, the red zone at the end
    for i in range(16):
        a = math.radians(195 - i * 10)
        r0, r1 = (27, 39) if i % 5 == 0 else (32, 39)
        colour = HUD["stop"] if i >= 13 else (1, 1, 1)
        c.stroke(lambda ctx, a=a, r0=r0, r1=r1: (ctx.move_to(48 + r0 * math.cos(a), 48 - r0 * math.sin(a)),
                                                 ctx.line_to(48 + r1 * math.cos(a), 48 - r1 * math.sin(a))),
                 colour, 4 if i % 5 == 0 else 2.5)
    c.text("km/h", 48, 70, style.TYPE["small"] + 1, (1, 1, 1), outline=0)
    c.stroke(lambda ctx: (ctx.new_sub_path(), ctx.arc(48, 48, 45, 0, 2 * math.pi)))
    save(c, "speedometer.png")
    # The needle turns about its foot (0.1 of its height up); its hub is drawn
    # on it, so it covers the dial's centre at every angle.
    c = Canvas(14, 44)
    c.shape(polygon([(7, 1), (12, 36), (7, 43), (2, 36)]), HUD["lampYellow"], outline=2.0, shade_depth=0)
    c.shape(circle(7, 39.6, 5), MENU["paper"], outline=1.5, shade_depth=0)
    save(c, "speedometerNeedle.png")


def sliders():
    for name, (w, h) in (("sliderVertical.png", (40, 160)), ("sliderHorizontal.png", (160, 40))):
        c = Canvas(w, h)
        c.shape(rounded_rect(2, 2, w - 4, h - 4, 18), HUD["panel"], light=(0, -1), shade_depth=0.1)
        if w > h:
            for sgn in (-1, 1):
                x = w / 2 + sgn * (w / 2 - 16)
                c.shape(polygon([(x + sgn * 6, h / 2), (x - sgn * 5, h / 2 - 8), (x - sgn * 5, h / 2 + 8)]),
                        HUD["face"], shade_depth=0, outline=1.5)
            c.flat(rounded_rect(24, h / 2 - 2, w - 48, 4, 2), (1, 1, 1), 0.4)
        else:
            for sgn in (-1, 1):
                y = h / 2 + sgn * (h / 2 - 16)
                c.shape(polygon([(w / 2, y + sgn * 6), (w / 2 - 8, y - sgn * 5), (w / 2 + 8, y - sgn * 5)]),
                        HUD["face"], shade_depth=0, outline=1.5)
            c.flat(rounded_rect(w / 2 - 2, 24, 4, h - 48, 2), (1, 1, 1), 0.4)
        save(c, name)
    c = Canvas(44, 44)
    c.stroke(lambda ctx: (ctx.new_sub_path(), ctx.arc(22, 22, 17, 0, 2 * math.pi)), INK, 9)
    c.stroke(lambda ctx: (ctx.new_sub_path(), ctx.arc(22, 22, 17, 0, 2 * math.pi)), MENU["button"], 5)
    save(c, "sliderRing.png")


def badges():
    """Count-down and result badges (tinted grey by the game, so drawn
    bright) and the collected-item icon."""
    for name, text, colour in (("blank.png", "", MENU["paper"]), ("track.png", "Track", MENU["buttonCool"]),
                               ("complete.png", "Complete!", HUD["go"]), ("failed.png", "Failed", HUD["stop"]),
                               ("3.png", "3", HUD["stop"]), ("2.png", "2", HUD["amber"]),
                               ("1.png", "1", HUD["rivalB"]), ("go.png", "GO!", HUD["go"])):
        w = 64 if len(text) <= 1 else 160
        c = Canvas(w, 64)
        c.flat(rounded_rect(2, 5, w - 4, 57, 14), INK)
        c.shape(rounded_rect(2, 2, w - 4, 57, 14), colour, light=(0, -1), shade_depth=0.16)
        if text:
            c.text(text, w / 2, 30, 40 if len(text) <= 3 else 30, (1, 1, 1))
        save(c, name)
    c = Canvas(32, 32)
    c.shape(circle(16, 16, 14), HUD["gold"], light=(-1, -1), shade_depth=0.14)
    c.shape(star(16, 16.5, 8, 3.6), style.lighten(HUD["gold"], 0.5), shade_depth=0, outline=1.2)
    save(c, "bananaGold.png")


def tutorial(assets):
    for name, colour, glyph in (("goButton.png", HUD["go"], "play"), ("stopButton.png", HUD["stop"], "pause")):
        c = Canvas(64, 64)
        c.flat(circle(32, 34, 29), INK)
        c.shape(circle(32, 32, 29), colour, light=(0, -1), shade_depth=0.12)
        draw_menus.icon(c, glyph, 32, 32, 30)
        save(c, name)
    # a phone seen from the front, held landscape
    c = Canvas(120, 64)
    c.shape(rounded_rect(2, 2, 116, 60, 12), style.rgb("#3a4150"), light=(0, -1), shade_depth=0.08)
    c.gradient(0, 8, 0, 56, [(0, MENU["bgBottom"]), (1, style.lighten(MENU["bgBottom"], 0.4))], rect=(16, 8, 88, 48))
    c.stroke(rounded_rect(16, 8, 88, 48, 2), INK, 1.5)
    c.flat(circle(110, 32, 4), style.rgb("#596174"))
    save(c, "iphone.png", also_plain_in=assets)
    # a pointing finger
    c = Canvas(64, 96)
    skin = style.rgb("#f3c49b")
    hand = style.union(rounded_rect(22, 4, 18, 56, 9), rounded_rect(12, 44, 44, 48, 14),
                       rounded_rect(6, 56, 16, 24, 8))
    c.shape(hand, skin, light=(-1, 0), merged=True)
    c.flat(ellipse(31, 13, 5, 6), style.lighten(skin, 0.5))
    c.stroke(lambda ctx: (ctx.move_to(40, 58), ctx.line_to(40, 70)), INK, 1.5)
    c.stroke(lambda ctx: (ctx.move_to(48, 60), ctx.line_to(48, 70)), INK, 1.5)
    save(c, "finger.png", also_plain_in=assets)


def character_map(path, order, cell_w, cell_h, size, colour, ink_w, gold=False):
    """Glyphs centred in equal cells, in character-code order, light with a
    dark outline (the race clock is never tinted)."""
    c = Canvas(cell_w * len(order), cell_h)
    for i, ch in enumerate(order):
        cx = i * cell_w + cell_w / 2
        cy = cell_h / 2 + 0.5
        if gold:
            c.text(ch, cx, cy + 1.5, size, INK, outline=ink_w, font=style.FONT)
        c.text(ch, cx, cy, size, colour, outline=ink_w, font=style.FONT)
    c.save(path)


def char_maps(assets):
    # race clock: cells 16 x 22 from "." (code 46): ".", "/", "0" to "9"
    character_map(os.path.join(assets, "number_fonts_2.png"), "./0123456789", 16, 22, 21, (1, 1, 1), 1.6)
    # item counter: cells 32 x 40 from "0" (code 48)
    character_map(os.path.join(assets, "goldNumbers.png"), "0123456789", 32, 40, 38, HUD["gold"], 2.0, gold=True)


def main():
    global STAGE
    assets, STAGE = style.out_dirs(sys.argv)
    gps(assets)
    clock_plate()
    hints()
    speedometer()
    sliders()
    badges()
    tutorial(assets)
    char_maps(assets)


if __name__ == "__main__":
    main()
