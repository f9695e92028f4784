#!/usr/bin/env python3
"""Lays every sheet, image and character map of a bundle out on one labelled
page, so a reviewer sees the whole bundle at once.

    contact_sheet.py ASSETS OUT.png [--scale N] [--only NAME ...]

Sheets are shown frame by frame (each frame cut from its page with the
sheet's own rectangles, drawn untrimmed at its source size, named below),
grouped under the sheet's name; plain images follow, on a checkerboard so
transparency shows. --only restricts the page to sheets or images whose
name starts with one of the given prefixes (for looking at one family).

A first group shows pictures as a race combines them: the player's machine
beside the light one under each tint the game gives it (the rivals, the
two-player host, the ghost), each ground type's lip laid along the top
of its front face in a track's tint, each location's far picture drawn
from its shapes as a 960 x 640 race stretches it (the rows races show, a
window's width of its columns) and the mini-map's plate with its profile
in the configured colour and the riders' dots.
"""

import os
import plistlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cairo  # noqa: E402

import style  # noqa: E402

PAGE_W = 1800
PAD = 10
LABEL = 11


def numbers(text):
    return [float(v) for v in re.findall(r"-?[0-9.]+", text)]


def checker(ctx, x, y, w, h):
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    ctx.set_source_rgb(0.80, 0.82, 0.86)
    ctx.paint()
    ctx.set_source_rgb(0.70, 0.72, 0.77)
    step = 8
    for j in range(int(h // step) + 1):
        for i in range(int(w // step) + 1):
            if (i + j) % 2:
                ctx.rectangle(x + i * step, y + j * step, step, step)
    ctx.fill()
    ctx.restore()


def sheet_items(assets, plist_name):
    with open(os.path.join(assets, plist_name), "rb") as f:
        sheet = plistlib.load(f)
    texture = sheet.get("metadata", {}).get("textureFileName", plist_name[:-6] + ".png")
    page = cairo.ImageSurface.create_from_png(os.path.join(assets, texture))
    items = []
    for name, fr in sheet["frames"].items():
        x, y, w, h = numbers(fr["frame"])
        ox, oy = numbers(fr["offset"])
        sw, sh = numbers(fr["sourceSize"])
        items.append((name, page, (x, y, w, h), (ox, oy), (sw, sh)))
    return items


# The tints a race gives the light machine (r, g, b, a), and each ground
# type's lip with the front face's top colour and a typical track light.
MACHINE_TINTS = (("player (own livery)", None), ("red rival", (255, 0, 0, 255)),
                 ("yellow rival", (255, 255, 0, 255)), ("two-player host", (0, 255, 0, 255)),
                 ("ghost", (10, 10, 10, 155)))
LIPS = (("grass", (160, 110, 72), (154, 159, 147)), ("canyon", (200, 110, 70), (168, 150, 136)),
        ("snow", (140, 155, 180), (229, 230, 235)), ("dirt", (130, 88, 55), (155, 155, 175)))


# Each location's far picture and its tracks' usual tint; a race shows about
# FAR_COLUMNS of its columns at a time, each FAR_ACROSS pixels wide, and
# the rows FAR_ROWS over (and under) its horizon row, each about FAR_DOWN
# pixels high, at 960 x 640 (from the finish board's view).
FAR_PICTURES = (("grass", "grassRaceBackground.far", (150, 165, 205)),
                ("canyon", "canyonRaceBackground.far", (185, 160, 220)),
                ("snow", "snowRaceBackground.far", (231, 234, 244)))
FAR_COLUMNS, FAR_ACROSS, FAR_ROWS, FAR_DOWN = 155, 6, (40, -12), 8


def far_shapes_surface(path, tint):
    """A far picture's shapes ("x,y,r,g,b" triangle strip after a
    "farPicture,w,h" line) drawn as the race draws them, over a window's
    width of columns and the rows races show, stretched as a race does."""
    with open(path) as f:
        lines = [line.strip() for line in f if line.strip()]
    head = lines[0].split(",")
    horizon = float(head[3]) if len(head) > 3 else float(head[2]) / 2
    verts = [[float(v) for v in line.split(",")] for line in lines[1:]]
    w, h = FAR_COLUMNS * FAR_ACROSS, (FAR_ROWS[0] - FAR_ROWS[1]) * FAR_DOWN
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(out)
    ctx.scale(FAR_ACROSS, FAR_DOWN)
    ctx.translate(0, FAR_ROWS[0] - horizon)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    for a, b, c in zip(verts, verts[1:], verts[2:]):
        if min(a[0], b[0], c[0]) > FAR_COLUMNS or max(a[0], b[0], c[0]) < 0:
            continue
        if abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) < 1e-9:
            continue
        mesh = cairo.MeshPattern()
        mesh.begin_patch()
        mesh.move_to(a[0], a[1])
        mesh.line_to(b[0], b[1])
        mesh.line_to(c[0], c[1])
        for k, v in enumerate((a, b, c)):
            mesh.set_corner_color_rgb(k, *(v[2 + i] * tint[i] / 255.0 / 255.0 for i in range(3)))
        mesh.end_patch()
        ctx.set_source(mesh)
        ctx.move_to(a[0], a[1])
        ctx.line_to(b[0], b[1])
        ctx.line_to(c[0], c[1])
        ctx.close_path()
        ctx.fill()
    return out


def minimap_surface(assets):
    """The mini-map's plate with the profile in the configured colour over
    its lower half and the player's dot on the profile's edge."""
    plate_path = os.path.join(assets, "gpsMap.png")
    config_path = os.path.join(assets, "configuration.plist")
    if not os.path.exists(plate_path) or not os.path.exists(config_path):
        return None
    with open(config_path, "rb") as f:
        config = plistlib.load(f).get("GameHUD", {}).get("gpsMap", {})
    plate = cairo.ImageSurface.create_from_png(plate_path)
    w, h = plate.get_width(), plate.get_height()
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(out)
    ctx.set_source_surface(plate, 0, 0)
    ctx.paint()
    # the map's 166 x 76 rectangle starts 8 right of the plate's left edge
    # and 4 up from its bottom (y up); the profile fills it up to y 40
    ctx.set_source_rgba(*(config.get("mapColor_" + c, 0) / 255.0 for c in "rgba"))
    ctx.rectangle(8, h - 40, 166 - 4, 36)
    ctx.fill()
    ctx.set_source_rgb(1, 1, 1)
    ctx.arc(4 + 55, h - 40, 3.8, 0, 6.2832)
    ctx.fill()
    return out


def frame_surface(items, name):
    """One frame of a sheet as a surface of its untrimmed size."""
    for n, page, (fx, fy, fw, fh), (ox, oy), (sw, sh) in items:
        if n != name:
            continue
        out = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(sw), int(sh))
        ctx = cairo.Context(out)
        left, top = sw / 2 + ox - fw / 2, sh / 2 - oy - fh / 2
        ctx.rectangle(left, top, fw, fh)
        ctx.clip()
        ctx.set_source_surface(page, left - fx, top - fy)
        ctx.paint()
        return out
    return None


def tinted(surface, tint):
    """A surface multiplied by a colour and its alpha, as the game's tint."""
    if tint is None:
        return surface
    w, h = surface.get_width(), surface.get_height()
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(out)
    ctx.set_source_surface(surface, 0, 0)
    ctx.paint_with_alpha(tint[3] / 255.0)
    ctx.set_operator(cairo.OPERATOR_MULTIPLY)
    ctx.set_source_rgb(*(c / 255.0 for c in tint[:3]))
    ctx.mask_surface(out, 0, 0)
    return out


def race_items(assets):
    """Cells of the first group (see the module's note)."""
    if not os.path.exists(os.path.join(assets, "vehicle1.plist")):
        return []
    frames = sheet_items(assets, "vehicle1.plist")
    cells = []
    for label, tint in MACHINE_TINTS:
        body = frame_surface(frames, "playerVehicleBodyLong.png" if tint is None else "fullVehicleBodyLong.png")
        rider = frame_surface(frames, "playerRider_10.png" if tint is None else "rider_10.png")
        wheels = [frame_surface(frames, n) for n in ("vehicleWheelPaddles.png", "vehicleWheel.png")]
        if not body or not rider or None in wheels:
            continue
        w, h, x0 = 430, 260, 65
        out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        ctx = cairo.Context(out)
        # the chassis picture's lower-left at (x0, 200); the wheels at the
        # body's (-140, -75) and (150, -75), the rider's bottom middle at (200, 24)
        for (u, v), wheel in zip(((-140, -75), (150, -75)), wheels):
            ctx.set_source_surface(tinted(wheel, (255, 255, 255, tint[3]) if tint else None),
                                   x0 + 150 + u - 56, 200 - 60 - v - 56)
            ctx.paint()
        ctx.set_source_surface(tinted(body, tint), x0, 200 - 120)
        ctx.paint()
        ctx.set_source_surface(tinted(rider, tint), x0 + 200 - 90, 200 - 24 - 170)
        ctx.paint()
        cells.append((label, out, (0, 0, w, h), (0, 0), (w, h)))
    for ground, face, light in LIPS:
        name = ground + "GroundLip.png"
        path = os.path.join(assets, name)
        if not os.path.exists(path):
            continue
        lip = cairo.ImageSurface.create_from_png(path)
        lw, lh = lip.get_width(), lip.get_height()
        w, h = lw * 2, lh + 40
        out = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        ctx = cairo.Context(out)
        ctx.set_source_rgb(*(c * t / 255.0 / 255.0 for c, t in zip(face, light)))
        ctx.rectangle(0, 14, w, h - 14)
        ctx.fill()
        layer = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, lh)
        lc = cairo.Context(layer)
        for k in (0, 1):
            lc.set_source_surface(lip, k * lw, 0)
            lc.paint()
        ctx.set_source_surface(tinted(layer, light + (255,)), 0, 0)
        ctx.paint()
        cells.append(("%s lip, tinted" % ground, out, (0, 0, w, h), (0, 0), (w, h)))
    for ground, name, tint in FAR_PICTURES:
        path = os.path.join(assets, name)
        if os.path.exists(path):
            out = far_shapes_surface(path, tint)
            w, h = out.get_width(), out.get_height()
            cells.append(("%s far picture, %d rows over its horizon to %d under, as a race stretches them"
                          % (ground, FAR_ROWS[0], -FAR_ROWS[1]), out,
                          (0, 0, w, h), (0, 0), (w, h)))
    plate = minimap_surface(assets)
    if plate:
        w, h = plate.get_width(), plate.get_height()
        cells.append(("mini-map plate and profile", plate, (0, 0, w, h), (0, 0), (w, h)))
    return cells


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    assets, out = args[0], args[1]
    scale = 1.0
    only = []
    rest = args[2:]
    while rest:
        a = rest.pop(0)
        if a == "--scale":
            scale = float(rest.pop(0))
        elif a == "--only":
            while rest and not rest[0].startswith("--"):
                only.append(rest.pop(0))
    files = sorted(os.listdir(assets))
    plists = [f for f in files if f.endswith(".plist")]
    sheets = []
    sheet_pages = set()
    for p in plists:
        try:
            with open(os.path.join(assets, p), "rb") as f:
                d = plistlib.load(f)
        except Exception:
            continue
        if isinstance(d, dict) and "frames" in d:
            sheets.append(p)
            sheet_pages.add(d.get("metadata", {}).get("textureFileName", p[:-6] + ".png"))
    images = [f for f in files if f.endswith(".png") and f not in sheet_pages]

    def wanted(name):
        return not only or any(name.startswith(o) for o in only)

    groups = []
    for p in sheets:
        if wanted(p):
            groups.append((p, sheet_items(assets, p)))
    plain = []
    for f in images:
        if wanted(f):
            s = cairo.ImageSurface.create_from_png(os.path.join(assets, f))
            plain.append((f, s, (0, 0, s.get_width(), s.get_height()), (0, 0), (s.get_width(), s.get_height())))
    if plain:
        groups.append(("plain images", plain))
    if not only:
        race = race_items(assets)
        if race:
            groups.insert(0, ("as a race shows them", race))

    # layout: rows of cells, each cell the item scaled, with its label below
    def cell_size(item):
        _n, _p, _r, _o, (sw, sh) = item
        k = scale
        if sw * k > PAGE_W - 2 * PAD:
            k = (PAGE_W - 2 * PAD) / sw
        return sw * k, sh * k, k

    placements = []
    y = PAD
    for title, items in groups:
        placements.append(("title", title, y))
        y += 26
        x, row_h = PAD, 0
        for item in items:
            w, h, k = cell_size(item)
            cw = max(w, 90)
            if x + cw > PAGE_W - PAD and x > PAD:
                x, y = PAD, y + row_h + LABEL + 10
                row_h = 0
            placements.append(("item", item, x, y, w, h, k))
            x += cw + PAD
            row_h = max(row_h, h)
        y += row_h + LABEL + 22
    page_h = int(y + PAD)

    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, PAGE_W, page_h)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(0.97, 0.97, 0.95)
    ctx.paint()
    ctx.select_font_face(style.FONT_PLAIN, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    for pl in placements:
        if pl[0] == "title":
            ctx.set_source_rgb(*style.INK)
            ctx.set_font_size(18)
            ctx.move_to(PAD, pl[2] + 18)
            ctx.show_text(pl[1])
            continue
        _kind, (name, page, (fx, fy, fw, fh), (ox, oy), (sw, sh)), x, y, w, h, k = pl
        checker(ctx, x, y, w, h)
        ctx.save()
        ctx.translate(x, y)
        ctx.scale(k, k)
        # where the trimmed rectangle sits in the untrimmed frame (y down)
        left = sw / 2 + ox - fw / 2
        top = sh / 2 - oy - fh / 2
        ctx.rectangle(left, top, fw, fh)
        ctx.clip()
        ctx.set_source_surface(page, left - fx, top - fy)
        ctx.get_source().set_filter(cairo.FILTER_NEAREST if k >= 2 else cairo.FILTER_GOOD)
        ctx.paint()
        ctx.restore()
        ctx.set_source_rgb(0.35, 0.35, 0.4)
        ctx.set_line_width(1)
        ctx.rectangle(x - 0.5, y - 0.5, w + 1, h + 1)
        ctx.stroke()
        ctx.set_source_rgb(*style.INK)
        ctx.set_font_size(LABEL)
        ctx.move_to(x, y + h + LABEL + 1)
        ctx.show_text("%s %dx%d" % (name, sw, sh))
    surface.write_to_png(out)


if __name__ == "__main__":
    main()
