#!/usr/bin/env python3
"""Menus and buttons: the button frames of "buttons" (main-menu buttons,
back arrow, pause button, leaderboard button, options slider, level and
option buttons, pause-menu buttons and their icons).

Buttons are blank where the game writes a title over them (in the
titles' bitmap font, white); "...Selected" frames are the pressed look:
lighter and sunk by two pixels. The icons() helper is shared with the HUD
and builder scripts.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import style  # noqa: E402
from style import HUD, INK, MENU, Canvas, circle, polygon, rounded_rect, star, union  # noqa: E402

SHEET = "buttons"
TOP_LIGHT = (0, -1)


def button_face(c, x, y, w, h, colour, pressed=False, radius=style.CORNER):
    """The one button look: a rounded slab with a dark outline, its lower
    edge in the shade; pressed sinks by 2 pixels and loses the lower edge."""
    sink = 2 if pressed else 0
    if not pressed:
        c.flat(rounded_rect(x + 1, y + 3, w - 2, h - 3, radius), INK)
    face = rounded_rect(x + 1, y + 1 + sink, w - 2, h - 4, radius)
    c.shape(face, colour, light=TOP_LIGHT, shade_depth=0.16)
    return sink


def round_face(c, size, colour, pressed):
    r = size / 2 - 2
    sink = 2 if pressed else 0
    if not pressed:
        c.flat(circle(size / 2, size / 2 + 1.5, r), INK)
    c.shape(circle(size / 2, size / 2 - 0.5 + sink, r), colour, light=TOP_LIGHT, shade_depth=0.16)
    return sink


# ---------------------------------------------------------------- icons

def icon(c, kind, cx, cy, s, colour=(1, 1, 1)):
    """A white glyph with a dark outline, about s pixels across."""
    k = s / 24.0
    if kind == "arrowLeft":
        c.shape(polygon([(cx - 9 * k, cy), (cx + 1 * k, cy - 9 * k), (cx + 1 * k, cy - 4 * k), (cx + 9 * k, cy - 4 * k),
                         (cx + 9 * k, cy + 4 * k), (cx + 1 * k, cy + 4 * k), (cx + 1 * k, cy + 9 * k)]), colour,
                shade_depth=0)
    elif kind == "pause":
        c.shape(union(rounded_rect(cx - 7 * k, cy - 8 * k, 5 * k, 16 * k, 1.5 * k),
                      rounded_rect(cx + 2 * k, cy - 8 * k, 5 * k, 16 * k, 1.5 * k)), colour, shade_depth=0)
    elif kind == "play":
        c.shape(polygon([(cx - 6 * k, cy - 9 * k), (cx + 9 * k, cy), (cx - 6 * k, cy + 9 * k)]), colour,
                shade_depth=0)
    elif kind == "trophy":
        cup = polygon([(cx - 8 * k, cy - 9 * k), (cx + 8 * k, cy - 9 * k), (cx + 6 * k, cy - 1 * k),
                       (cx + 2 * k, cy + 2 * k), (cx + 2 * k, cy + 5 * k), (cx + 6 * k, cy + 7 * k),
                       (cx + 6 * k, cy + 10 * k), (cx - 6 * k, cy + 10 * k), (cx - 6 * k, cy + 7 * k),
                       (cx - 2 * k, cy + 5 * k), (cx - 2 * k, cy + 2 * k), (cx - 6 * k, cy - 1 * k)])
        handles = [lambda ctx, sgn=sgn: (ctx.new_sub_path(),
                                         ctx.arc(cx + sgn * 8 * k, cy - 4 * k, 3.5 * k, 0, 2 * math.pi))
                   for sgn in (-1, 1)]
        for hdl in handles:
            c.stroke(hdl, INK, 4.5 * k)
            c.stroke(hdl, colour, 2 * k)
        c.shape(cup, colour, shade_depth=0.2)
    elif kind == "home":
        c.shape(polygon([(cx, cy - 10 * k), (cx + 10 * k, cy - 1 * k), (cx + 7 * k, cy - 1 * k), (cx + 7 * k, cy + 9 * k),
                         (cx + 2.5 * k, cy + 9 * k), (cx + 2.5 * k, cy + 3 * k), (cx - 2.5 * k, cy + 3 * k),
                         (cx - 2.5 * k, cy + 9 * k), (cx - 7 * k, cy + 9 * k), (cx - 7 * k, cy - 1 * k),
                         (cx - 10 * k, cy - 1 * k)]), colour, shade_depth=0)
    elif kind == "restart":
        def arc(ctx):
            ctx.new_sub_path()
            ctx.arc(cx, cy + 1 * k, 7 * k, -math.pi * 0.35, math.pi * 1.45)
        c.stroke(arc, INK, 6.5 * k)
        c.stroke(arc, colour, 3 * k)
        a = -math.pi * 0.35
        tx, ty = cx + 7 * k * math.cos(a), cy + 1 * k + 7 * k * math.sin(a)
        c.shape(polygon([(tx - 4 * k, ty - 5 * k), (tx + 5 * k, ty - 1 * k), (tx - 2 * k, ty + 4.5 * k)]), colour,
                shade_depth=0)
    elif kind == "gear":
        pts = []
        for i in range(32):
            a = i * math.pi / 16
            r = 10 * k if (i // 2) % 2 == 0 else 7 * k
            pts.append((cx + r * math.cos(a + math.pi / 16), cy + r * math.sin(a + math.pi / 16)))
        c.shape(polygon(pts), colour, shade_depth=0)
        c.shape(circle(cx, cy, 3.2 * k), MENU["buttonCool"], shade_depth=0)
    elif kind == "ghost":
        body = polygon([(cx - 8 * k, cy + 9 * k)] +
                       [(cx - 8 * k + 8 * k * (1 - math.cos(a)), cy - 2 * k - 8 * k * math.sin(a))
                        for a in [i * math.pi / 10 for i in range(11)]] +
                       [(cx + 8 * k, cy + 9 * k), (cx + 5 * k, cy + 6 * k), (cx + 2.5 * k, cy + 9 * k),
                        (cx, cy + 6 * k), (cx - 2.5 * k, cy + 9 * k), (cx - 5 * k, cy + 6 * k)])
        c.shape(body, colour, shade_depth=0.12)
        for ex in (-3, 3):
            c.flat(circle(cx + ex * k, cy - 2 * k, 1.8 * k), INK)
    elif kind == "plus":
        c.shape(polygon([(cx - 3 * k, cy - 9 * k), (cx + 3 * k, cy - 9 * k), (cx + 3 * k, cy - 3 * k), (cx + 9 * k, cy - 3 * k),
                         (cx + 9 * k, cy + 3 * k), (cx + 3 * k, cy + 3 * k), (cx + 3 * k, cy + 9 * k), (cx - 3 * k, cy + 9 * k),
                         (cx - 3 * k, cy + 3 * k), (cx - 9 * k, cy + 3 * k), (cx - 9 * k, cy - 3 * k), (cx - 3 * k, cy - 3 * k)]),
                colour, shade_depth=0)
    elif kind == "minus":
        c.shape(rounded_rect(cx - 9 * k, cy - 3 * k, 18 * k, 6 * k, 1.5 * k), colour, shade_depth=0)
    elif kind == "cross":
        c.ctx.save()
        c.ctx.translate(cx, cy)
        c.ctx.rotate(math.pi / 4)
        icon(c, "plus", 0, 0, s, colour)
        c.ctx.restore()
    elif kind == "lock":
        def shackle(ctx):
            ctx.new_sub_path()
            ctx.arc(cx, cy - 3 * k, 5 * k, math.pi, 0)
        c.stroke(shackle, INK, 5 * k)
        c.stroke(shackle, colour, 2.2 * k)
        c.shape(rounded_rect(cx - 8 * k, cy - 3 * k, 16 * k, 12 * k, 2.5 * k), colour, shade_depth=0.15)
        c.flat(circle(cx, cy + 2 * k, 1.8 * k), INK)
    elif kind == "star":
        c.shape(star(cx, cy + 1 * k, 10 * k, 4.5 * k), colour, shade_depth=0.15)
    else:
        raise ValueError(kind)


def save(c, name):
    c.save(style.frame_path(STAGE, SHEET, name))


# ---------------------------------------------------------------- frames

def main_buttons():
    button_states((200, 44), 14, [("bLargeNormal.png", MENU["button"], False, None),
                                  ("bLargeSelected.png", MENU["buttonLit"], True, None)])


def round_buttons():
    for base, glyph, colour, lit in (("bArrow", "arrowLeft", MENU["buttonCool"], MENU["buttonCoolLit"]),
                                     ("btn-pause", "pause", MENU["buttonCool"], MENU["buttonCoolLit"]),
                                     ("plexa", "trophy", MENU["button"], MENU["buttonLit"])):
        for state, fill, pressed in (("Normal", colour, False), ("Selected", lit, True)):
            c = Canvas(40, 40)
            sink = round_face(c, 40, fill, pressed)
            icon(c, glyph, 20, 19.5 + sink, 20, (1, 1, 1) if glyph != "trophy" else HUD["gold"])
            name = base + ("-normal.png" if base == "btn-pause" and state == "Normal" else
                           "-selected.png" if base == "btn-pause" else state + ".png")
            save(c, name)


def slider():
    c = Canvas(240, 12)
    c.shape(rounded_rect(1, 1, 238, 10, 5), style.shade(MENU["bgBottom"], 0.35), light=(0, 1), shade_depth=0.3)
    c.flat(rounded_rect(4, 3, 232, 2, 1), (1, 1, 1), 0.35)
    save(c, "sliderBar.png")
    c = Canvas(36, 36)
    c.flat(circle(18, 19.5, 15), INK)
    c.shape(circle(18, 17.5, 15), MENU["button"], light=TOP_LIGHT, shade_depth=0.16)
    c.flat(circle(18, 17.5, 5), style.shade(MENU["button"], 0.3))
    save(c, "sliderCircle.png")


def button_states(size, radius, states, saver=None):
    """One blank button in several states: (frame name, colour, pressed,
    mark drawn on it or None); saver(canvas, name) files each (default:
    this script's sheet)."""
    w, h = size
    for name, colour, pressed, mark in states:
        c = Canvas(w, h)
        button_face(c, 0, 0, w, h, colour, pressed, radius=radius)
        if mark:
            mark(c)
        (saver or save)(c, name)


def level_buttons():
    """Track buttons of the level picker (title written over them by the
    game): a square slab; the locked track's frame is grey with a small
    lock; an empty slot of the player's own tracks is a faint hollow slab
    with a dashed rim."""
    button_states((56, 48), 10, [
        ("bLevelNormal.png", MENU["buttonCool"], False, None),
        ("bLevelSelected.png", MENU["buttonCoolLit"], True, None),
        ("bLevelLocked.png", MENU["locked"], False, lambda c: icon(c, "lock", 45, 11, 12, MENU["paper"]))])
    c = Canvas(56, 48)
    c.flat(rounded_rect(3, 3, 50, 42, 9), MENU["white"], 0.22)
    ctx = c.ctx
    ctx.save()
    ctx.set_dash([6.0, 4.0])
    c.stroke(rounded_rect(3, 3, 50, 42, 9), INK, 3.5)
    c.stroke(rounded_rect(3, 3, 50, 42, 9), MENU["white"], 1.6, 0.9)
    ctx.restore()
    save(c, "bLevelEmpty.png")


def option_buttons():
    """Option buttons: the chosen one of a group shows the disabled frame,
    so that frame is the highlighted one (green, with a star)."""
    button_states((96, 34), 9, [
        ("bOptionNormal.png", MENU["buttonCool"], False, None),
        ("bOptionSelected.png", MENU["buttonCoolLit"], True, None),
        ("bOptionChosen.png", MENU["chosen"], False, lambda c: icon(c, "star", 10, 14, 10, HUD["gold"]))])


def medium_buttons():
    """Pause, result and connection menus: wide buttons, an icon at the left."""
    button_states((160, 40), 12, [("bMediumNormal.png", MENU["button"], False, None),
                                  ("bMediumSelected.png", MENU["buttonLit"], True, None)])
    for name, glyph in (("iconMenu.png", "home"), ("iconRestart.png", "restart"), ("iconOptions.png", "gear"),
                        ("iconTrophy.png", "trophy"), ("iconPlay.png", "play"), ("iconGhost.png", "ghost"),
                        ("iconYes.png", "star"), ("iconNo.png", "cross")):
        c = Canvas(28, 28)
        icon(c, glyph, 14, 14, 22, HUD["gold"] if glyph == "trophy" else (1, 1, 1))
        save(c, name)


STAGE = None


def main():
    global STAGE
    _assets, STAGE = style.out_dirs(sys.argv)
    main_buttons()
    round_buttons()
    slider()
    level_buttons()
    option_buttons()
    medium_buttons()


if __name__ == "__main__":
    main()
