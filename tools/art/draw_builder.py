#!/usr/bin/env python3
"""Builder pads: the frames of "buildTrackButtons" (add and delete, the
plus/minus, zoom and move pads, their captions, the six segment-type
pictures the builder steps through, and the save/load slot buttons).

The segment-type animation's frames, in the builder's mode order:
0 straight, 1 jump, 2 hills, 3 pan view, 4 load or save, 5 save screen.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_menus  # noqa: E402
import style  # noqa: E402
from style import HUD, INK, MENU, Canvas, circle, polygon, rounded_rect  # noqa: E402

SHEET = "buildTrackButtons"
STAGE = None

SEGMENT_FRAMES = ["segStraight.png", "segJump.png", "segHills.png", "segPan.png", "segLoadSave.png", "segSave.png"]


def save(c, name):
    c.save(style.frame_path(STAGE, SHEET, name))


def round_pad(name, colour, glyph, size=44):
    c = Canvas(size, size)
    draw_menus.round_face(c, size, colour, False)
    draw_menus.icon(c, glyph, size / 2, size / 2 - 0.5, size * 0.5)
    save(c, name)


def magnifier(name, glyph):
    c = Canvas(44, 44)
    draw_menus.round_face(c, 44, MENU["buttonCool"], False)
    c.stroke(lambda ctx: (ctx.move_to(26, 26), ctx.line_to(34, 34)), INK, 7)
    c.stroke(lambda ctx: (ctx.move_to(26, 26), ctx.line_to(34, 34)), (1, 1, 1), 3.5)
    c.shape(circle(19, 19, 10), MENU["buttonCoolLit"], outline=2.5, shade_depth=0)
    c.stroke(lambda ctx: (ctx.move_to(14, 19), ctx.line_to(24, 19)), INK, 2.5)
    if glyph == "plus":
        c.stroke(lambda ctx: (ctx.move_to(19, 14), ctx.line_to(19, 24)), INK, 2.5)
    save(c, name)


def caption(name, text, w=96, h=24):
    c = Canvas(w, h)
    c.flat(rounded_rect(1, 2, w - 2, h - 3, h / 2), INK, 0.55)
    c.text(text, w / 2, h / 2 + 0.5, style.TYPE["caption"], (1, 1, 1), outline=0)
    save(c, name)


def segment_pictures():
    """Mode pictures: a small scene of the segment and its name."""
    w, h = 120, 48
    road = MENU["woodLight"]
    for index, (name, title) in enumerate(zip(SEGMENT_FRAMES, ["Straight", "Jump", "Hills", "Pan View", "Load/Save",
                                                                 "Save"])):
        c = Canvas(w, h)
        c.flat(rounded_rect(2, 4, w - 4, h - 5, 10), INK)
        c.shape(rounded_rect(2, 2, w - 4, h - 5, 10), HUD["panel"], light=(0, -1), shade_depth=0.08)
        # the little scene, left part
        x0, y0, sw, sh = 8, 8, 40, 30
        if index == 0:
            pts = [(x0, y0 + 22), (x0 + sw, y0 + 22)]
        elif index == 1:
            pts = [(x0, y0 + 24)] + [(x0 + 4 + t * 22, y0 + 24 - 14 * (1 - math.cos(t * math.pi / 2)))
                                     for t in [i / 8 for i in range(9)]]
        elif index == 2:
            pts = [(x0 + i * sw / 16, y0 + 18 - 7 * math.sin(i / 16 * 2 * math.pi)) for i in range(17)]
        else:
            pts = None
        if pts:
            c.stroke(lambda ctx: (ctx.move_to(*pts[0]), [ctx.line_to(*p) for p in pts[1:]]), INK, 6)
            c.stroke(lambda ctx: (ctx.move_to(*pts[0]), [ctx.line_to(*p) for p in pts[1:]]), road, 3)
        elif index == 3:
            for ang in range(4):
                a = ang * math.pi / 2
                cx, cy = x0 + sw / 2 + 9 * math.cos(a), y0 + 15 + 9 * math.sin(a)
                c.shape(polygon([(cx + 6 * math.cos(a), cy + 6 * math.sin(a)),
                                 (cx + 5 * math.cos(a + 2.2), cy + 5 * math.sin(a + 2.2)),
                                 (cx + 5 * math.cos(a - 2.2), cy + 5 * math.sin(a - 2.2))]), (1, 1, 1),
                        shade_depth=0, outline=1.5)
        else:
            # a floppy-like box: the saved tracks
            c.shape(rounded_rect(x0 + 8, y0 + 3, 24, 24, 3), MENU["buttonCool"], shade_depth=0, outline=1.5)
            c.flat(rounded_rect(x0 + 13, y0 + 3, 14, 8, 1), (1, 1, 1))
            c.flat(rounded_rect(x0 + 12, y0 + 16, 16, 9, 1), MENU["paper"])
            if index == 5:
                draw_menus.icon(c, "star", x0 + 30, y0 + 5, 10, HUD["gold"])
        c.text(title, 84, h / 2, style.TYPE["caption"] if len(title) < 8 else style.TYPE["small"] + 1, (1, 1, 1),
               outline=0)
        save(c, name)


def slots():
    draw_menus.button_states((64, 48), 10, [("bSlotNormal.png", MENU["button"], False, None),
                                            ("bSlotSelected.png", MENU["buttonLit"], True, None),
                                            ("bSlotDisabled.png", MENU["locked"], False, None)], saver=save)
    # slot state icons: 0 empty, 1 saved track
    c = Canvas(20, 20)
    c.stroke(lambda ctx: (ctx.new_sub_path(), ctx.arc(10, 10, 6.5, 0, 2 * math.pi)), INK, 4)
    c.stroke(lambda ctx: (ctx.new_sub_path(), ctx.arc(10, 10, 6.5, 0, 2 * math.pi)), MENU["paper"], 1.8)
    save(c, "slotEmpty.png")
    c = Canvas(20, 20)
    draw_menus.icon(c, "star", 10, 10, 18, HUD["gold"])
    save(c, "slotSaved.png")


def main():
    global STAGE
    _assets, STAGE = style.out_dirs(sys.argv)
    round_pad("add.png", HUD["go"], "plus", 48)
    round_pad("delete.png", HUD["stop"], "cross", 48)
    round_pad("builderPlus.png", MENU["buttonCool"], "plus")
    round_pad("builderMinus.png", MENU["buttonCool"], "minus")
    magnifier("builderZoomIn.png", "plus")
    magnifier("builderZoomOut.png", "minus")
    for name, angle in (("builderLeft.png", 0), ("builderUp.png", 90), ("builderRight.png", 180),
                        ("builderDown.png", 270)):
        c = Canvas(44, 44)
        draw_menus.round_face(c, 44, MENU["button"], False)
        c.ctx.save()
        c.ctx.translate(22, 21.5)
        c.ctx.rotate(math.radians(angle))
        draw_menus.icon(c, "arrowLeft", 0, 0, 22)
        c.ctx.restore()
        save(c, name)
    for name, text, w in (("captionHills.png", "Hills", 96), ("captionZoom.png", "Zoom", 96),
                          ("captionHeight.png", "Height", 96), ("captionLength.png", "Length", 96),
                          ("captionMove.png", "Move", 96), ("captionUseArrows.png", "Use the arrows to move", 180)):
        caption(name, text, w)
    segment_pictures()
    slots()


if __name__ == "__main__":
    main()
