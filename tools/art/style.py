"""The game's art direction in one place: palettes, outline, type sizes, and
the few drawing helpers every picture is made with.

Style: flat vector shapes, a dark outline of one width, and one soft shade
per shape (a darker crescent on the side away from the light, which comes
from the upper left). Every drawing script imports this module and takes
its colours and sizes from here, so the bundle reads as one hand.

Pictures are drawn with cairo at their final pixel size and written as
8-bit RGBA PNG by our own writer (fixed zlib level, no time stamps), so a
second run gives the same bytes.
"""

import math
import os
import struct
import zlib

import cairo
import numpy as np

# ---------------------------------------------------------------- names

# Ground types: one per location plus "dirt" for the player's own tracks.
# The sheets of a ground type are B.plist/png (trees and clouds) and
# B + "Rocks.plist/png" (rocks), B = "levelSpriteBaseFileName".
GROUND_TYPES = {
    # name: (location number, levelSpriteBaseFileName)
    "grass": (1, "grassLevel"),
    "canyon": (2, "canyonLevel"),
    "snow": (3, "snowLevel"),
    "dirt": (4, "dirtLevel"),
}

# The far pictures the location panel and the level picker show are named
# by the game: terrain 0 (and the custom terrain 3) "dirtFarBackground.png",
# terrain 1 "greenFarMountain.png", terrain 2 "tropicalFarBackground.png".
# Their content is our locations 1, 2 and 3.
FAR_BACKGROUND_FILE = {
    "grass": "dirtFarBackground.png",
    "canyon": "greenFarMountain.png",
    "snow": "tropicalFarBackground.png",
}

# Frame and file names that only the configuration names (the game's code
# does not), by use, for the configuration's generator. The packer's check
# against the written configuration catches any that drift.
CONFIG_PICTURES = {
    # "buttons" sheet
    "menuButton": ("bLargeNormal.png", "bLargeSelected.png"),
    "mediumButton": ("bMediumNormal.png", "bMediumSelected.png"),      # pause, result, Yes/No menus
    "icons": {"Menu": "iconMenu.png", "Restart": "iconRestart.png", "Options": "iconOptions.png",
              "Plexa": "iconTrophy.png", "variable": "iconPlay.png", "Save Ghost": "iconGhost.png",
              "Yes": "iconYes.png", "No": "iconNo.png"},
    "levelButton": ("bLevelNormal.png", "bLevelSelected.png", "bLevelLocked.png"),   # normal, selected, disabled
    "optionButton": ("bOptionNormal.png", "bOptionSelected.png", "bOptionChosen.png"),
    "hints": {"forwardPad": "hintGas.png", "breakAndReversePad": "hintBrake.png",
              "tiltToBalanceTruck": "hintTilt.png", "speedometer-analog": "speedometer.png",
              "speedometerNeedle": "speedometerNeedle.png",
              "verticalRiderPositionSliderAnimatedCharacter": "sliderVertical.png",
              "horizontalRiderPositionSliderAnimatedCharacter": "sliderHorizontal.png",
              "horizontalRiderPositionSliderAnimatedCharacterRing": "sliderRing.png",
              "goButton": "goButton.png", "stopButton": "stopButton.png"},
    # "buildTrackButtons" sheet
    "builder": {"hillCountPlus": "builderPlus.png", "hillCountMinus": "builderMinus.png",
                "hillCount": "captionHills.png", "zoomIn": "builderZoomIn.png", "zoomOut": "builderZoomOut.png",
                "zoom": "captionZoom.png", "heightPlus": "builderPlus.png", "heightMinus": "builderMinus.png",
                "height": "captionHeight.png", "lengthPlus": "builderPlus.png", "lengthMinus": "builderMinus.png",
                "length": "captionLength.png", "moveLeft": "builderLeft.png", "moveRight": "builderRight.png",
                "moveUp": "builderUp.png", "moveDown": "builderDown.png", "useArrowsToMove": "captionUseArrows.png"},
    # the builder's mode animation, in mode order 0..5
    "segmentTypeDisplay": ("segStraight.png", "segJump.png", "segHills.png", "segPan.png", "segLoadSave.png",
                           "segSave.png"),
    "slotButton": ("bSlotNormal.png", "bSlotSelected.png", "bSlotDisabled.png"),
    "slotIcons": ("slotEmpty.png", "slotSaved.png"),                     # state 0 empty, 1 saved
    # "trackEquipment" sheet
    "scoreBoardPost": "scoreBoardPost.png",
    # sign1 plain board (the start platform's), sign2 warning ("Jump!"),
    # sign3 distance board, sign4 arrow, sign5 finish ahead
    "signs": ("sign1.png", "sign2.png", "sign3.png", "sign4.png", "sign5.png"),
    # plain files
    "introImages": ("introPhone.png", "introTablet.png"),
    "menuImages": ("menuPhone.png", "menuTablet.png"),
    "customTrackFarImage": "tropicalBackground.png",
}

# ---------------------------------------------------------------- colours


def rgb(hexcode):
    """'#rrggbb' -> (r, g, b) floats 0..1."""
    h = hexcode.lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def shade(colour, amount=0.22):
    """The one soft shade of a colour: darker and a little cooler."""
    r, g, b = colour
    k = 1.0 - amount
    return (r * k * 0.97, g * k, min(1.0, b * k * 1.04 + 0.02))


def lighten(colour, amount=0.3):
    return tuple(c + (1.0 - c) * amount for c in colour)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# The outline ink of every picture.
INK = rgb("#2b2233")

# One table per location. Keys every location has:
#   skyTop, skyBottom   sky gradient of the far pictures
#   far, farShade       far range (hills, mesas, peaks)
#   mid                 middle range
#   ground, groundTop   near ground and its top edge (grass, sand, snow)
#   soil                cut faces and earth
#   leaf, leaf2, trunk  trees (drawn light: the game tints them)
#   rock                rocks
#   accent              a location colour for signs and details
#   spray               the wheel spray colour (the configuration uses it)
PALETTES = {
    "grass": {
        "skyTop": rgb("#5fb4ea"), "skyBottom": rgb("#d3effa"),
        "far": rgb("#9ccf9a"), "farShade": rgb("#7fb98a"),
        "mid": rgb("#6fb85f"),
        "ground": rgb("#64ad4b"), "groundTop": rgb("#8fd160"),
        "soil": rgb("#8d5e3c"),
        "leaf": rgb("#8fd36a"), "leaf2": rgb("#b5e27a"), "trunk": rgb("#a8774c"),
        "rock": rgb("#b9b7aa"),
        "accent": rgb("#f2a93b"),
        "spray": rgb("#7a5a34"),
    },
    "canyon": {
        "skyTop": rgb("#f19a5b"), "skyBottom": rgb("#fde6bd"),
        "far": rgb("#e7a877"), "farShade": rgb("#cf8a60"),
        "mid": rgb("#d7774b"),
        "ground": rgb("#e3b46c"), "groundTop": rgb("#f1cd8a"),
        "soil": rgb("#b8603a"),
        "leaf": rgb("#9cc46a"), "leaf2": rgb("#c3d98a"), "trunk": rgb("#b98a5a"),
        "rock": rgb("#d98a5c"),
        "accent": rgb("#3fa7a0"),
        "spray": rgb("#d9a55e"),
    },
    "snow": {
        "skyTop": rgb("#4e78b8"), "skyBottom": rgb("#d6e6f7"),
        "far": rgb("#dfe9f5"), "farShade": rgb("#a9bad2"),
        "mid": rgb("#8fa5c2"),
        "ground": rgb("#eef4fb"), "groundTop": rgb("#ffffff"),
        "soil": rgb("#7b879c"),
        "leaf": rgb("#5fa58b"), "leaf2": rgb("#e9f3fb"), "trunk": rgb("#8c6a50"),
        "rock": rgb("#9aa6b8"),
        "accent": rgb("#e0504a"),
        "spray": rgb("#e6eef8"),
    },
    "dirt": {
        "skyTop": rgb("#7fb3d6"), "skyBottom": rgb("#e9efdc"),
        "far": rgb("#a9b98a"), "farShade": rgb("#8ea477"),
        "mid": rgb("#8aa463"),
        "ground": rgb("#a5744a"), "groundTop": rgb("#c08c5a"),
        "soil": rgb("#7e5434"),
        "leaf": rgb("#a7c46e"), "leaf2": rgb("#cbd98e"), "trunk": rgb("#9c7048"),
        "rock": rgb("#b09a84"),
        "accent": rgb("#f2a93b"),
        "spray": rgb("#8a6440"),
    },
}

# Menus and HUD.
MENU = {
    "bgTop": rgb("#1f2d4a"), "bgBottom": rgb("#3f6a8c"),
    "button": rgb("#f4ad3d"), "buttonLit": rgb("#ffd66b"),
    "buttonCool": rgb("#5bb8e6"), "buttonCoolLit": rgb("#93dcff"),
    "chosen": rgb("#7ccf5a"),
    "locked": rgb("#9aa1ab"),
    "wood": rgb("#c98c55"), "woodDark": rgb("#9a6238"), "woodLight": rgb("#e2ad74"),
    "paper": rgb("#fbf3df"),
    "white": (1.0, 1.0, 1.0),
    "glow": rgb("#fff2a0"),
}
HUD = {
    "face": rgb("#f7f7f2"),      # light faces of pads and dials
    "panel": rgb("#26324a"),     # dark glass of the map and the dial
    "go": rgb("#66c84e"), "stop": rgb("#e6524a"),
    "amber": rgb("#f4ad3d"),
    "rivalA": rgb("#e6524a"), "rivalB": rgb("#f5d23c"),
    "player": (1.0, 1.0, 1.0), "ghost": rgb("#9aa1ab"),
    "gold": rgb("#f7c531"),
    "lampRed": rgb("#ff4a3d"), "lampYellow": rgb("#ffd23a"), "lampGreen": rgb("#5cf06a"),
    "lampOff": rgb("#3a3340"),
}

# ---------------------------------------------------------------- sizes

OUTLINE = 2.0          # outline width in pixels at the 480 x 320 layouts
OUTLINE_THIN = 1.5     # small pictures (map dots, needles)
SHADE_OFFSET = 0.12    # the shade crescent, as a fraction of the shape's size
CORNER = 8.0           # corner radius of buttons

FONT = "Comic Neue"    # the titles' bitmap font is baked from the same face
FONT_PLAIN = "Liberation Sans"
TYPE = {               # type sizes in pixels
    "title": 64,
    "heading": 30,
    "button": 20,
    "caption": 14,
    "small": 11,
    "digits": 20,
}

# ---------------------------------------------------------------- canvas


class Canvas:
    """A cairo surface of w x h pixels with the helpers below bound to it."""

    def __init__(self, w, h):
        self.w, self.h = int(w), int(h)
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, self.w, self.h)
        self.ctx = cairo.Context(self.surface)
        fo = cairo.FontOptions()
        fo.set_antialias(cairo.ANTIALIAS_GRAY)
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        self.ctx.set_font_options(fo)
        self.ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        self.ctx.set_line_cap(cairo.LINE_CAP_ROUND)

    # -- shapes: each takes a path function f(ctx) that adds the outline path

    def shape(self, path, fill, shade_colour=None, outline=OUTLINE, light=(-1, -1), shade_depth=SHADE_OFFSET,
              ink=INK, merged=False):
        """Fills a path flat, adds its one shade and strokes the outline.

        The shade is the part of the shape not covered by a copy of itself
        moved toward the light: a crescent on the far side. merged: the path
        is several overlapping parts with one silhouette (the outline is laid
        first, twice as wide, and the fill covers its inner half)."""
        ctx = self.ctx
        if shade_colour is None:
            shade_colour = shade(fill)
        if merged and outline > 0:
            ctx.save()
            ctx.new_path()
            path(ctx)
            ctx.set_source_rgb(*ink)
            ctx.set_line_width(outline * 2)
            ctx.stroke()
            ctx.restore()
            outline = 0
        ctx.save()
        ctx.new_path()
        path(ctx)
        x0, y0, x1, y1 = ctx.fill_extents()
        ctx.set_source_rgb(*(shade_colour if shade_depth > 0 else fill))
        ctx.fill_preserve()
        ctx.clip()
        if shade_depth > 0:
            d = min(x1 - x0, y1 - y0) * shade_depth
            ctx.new_path()
            ctx.translate(light[0] * d * 0.5, light[1] * d)
            path(ctx)
            ctx.set_source_rgb(*fill)
            ctx.fill()
        ctx.restore()
        if outline > 0:
            ctx.save()
            ctx.new_path()
            path(ctx)
            ctx.set_source_rgb(*ink)
            ctx.set_line_width(outline)
            ctx.stroke()
            ctx.restore()

    def flat(self, path, colour, alpha=1.0):
        ctx = self.ctx
        ctx.save()
        ctx.new_path()
        path(ctx)
        ctx.set_source_rgba(*colour, alpha)
        ctx.fill()
        ctx.restore()

    def stroke(self, path, colour=INK, width=OUTLINE, alpha=1.0):
        ctx = self.ctx
        ctx.save()
        ctx.new_path()
        path(ctx)
        ctx.set_source_rgba(*colour, alpha)
        ctx.set_line_width(width)
        ctx.stroke()
        ctx.restore()

    def gradient(self, x0, y0, x1, y1, stops, rect=None):
        """Fills rect (default: the whole canvas) with a linear gradient."""
        g = cairo.LinearGradient(x0, y0, x1, y1)
        for t, c in stops:
            g.add_color_stop_rgba(t, *(c if len(c) == 4 else (*c, 1.0)))
        ctx = self.ctx
        ctx.save()
        ctx.new_path()
        if rect:
            ctx.rectangle(*rect)
        else:
            ctx.rectangle(0, 0, self.w, self.h)
        ctx.set_source(g)
        ctx.fill()
        ctx.restore()

    def text(self, s, x, y, size, colour=(1, 1, 1), outline=OUTLINE, align="center", font=FONT, bold=True,
             ink=INK, valign="middle"):
        """Text centred (or left/right aligned) on (x, y) with an outline."""
        ctx = self.ctx
        ctx.save()
        ctx.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                             cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(size)
        xb, yb, tw, th, xa, ya = ctx.text_extents(s)
        if align == "center":
            px = x - (xb + tw / 2)
        elif align == "left":
            px = x - xb
        else:
            px = x - (xb + tw)
        py = y - (yb + th / 2) if valign == "middle" else y
        ctx.new_path()
        ctx.move_to(px, py)
        ctx.text_path(s)
        if outline > 0:
            ctx.set_source_rgb(*ink)
            ctx.set_line_width(outline * 2)
            ctx.stroke_preserve()
        ctx.set_source_rgb(*colour)
        ctx.fill()
        ctx.restore()
        return tw, th

    def text_width(self, s, size, font=FONT, bold=True):
        """The width of text s at size, as text() draws it."""
        ctx = self.ctx
        ctx.save()
        ctx.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                             cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(size)
        width = ctx.text_extents(s)[2]
        ctx.restore()
        return width

    # -- output

    def rgba(self):
        """Straight (not premultiplied) RGBA bytes as an h x w x 4 array."""
        self.surface.flush()
        buf = np.frombuffer(self.surface.get_data(), dtype=np.uint8).reshape(self.h, self.surface.get_stride())
        bgra = buf[:, :self.w * 4].reshape(self.h, self.w, 4).astype(np.uint32)
        a = bgra[:, :, 3]
        out = np.zeros((self.h, self.w, 4), dtype=np.uint8)
        nz = a > 0
        for src, dst in ((2, 0), (1, 1), (0, 2)):
            c = bgra[:, :, src]
            v = np.zeros_like(c)
            v[nz] = (c[nz] * 255 + a[nz] // 2) // a[nz]
            out[:, :, dst] = np.minimum(v, 255)
        out[:, :, 3] = a
        return out

    def save(self, path, crisp=False):
        """Writes the PNG with its anti-aliased edges. crisp: pictures drawn
        by the level and vehicle batches, whose alpha test lets every
        non-zero pixel write depth: the faintest edge pixels (alpha below
        CRISP_ALPHA), which would hide what stands behind them for no
        visible colour, become fully transparent; the soft edge stays."""
        pixels = self.rgba()
        if crisp:
            pixels[pixels[:, :, 3] < CRISP_ALPHA] = 0
        write_png(path, pixels)


# The faintest alpha a batch-drawn picture keeps (out of 255).
CRISP_ALPHA = 24
# How far (pixels) the colour of opaque pixels spreads under transparent ones.
BLEED = 4


def bleed(pixels, steps=BLEED):
    """Gives fully transparent pixels the colour of their nearest visible
    neighbours (up to steps pixels away; the rest the picture's mean visible
    colour), so linear filtering at an edge blends toward the edge's own
    colour, never toward black. Deterministic: the same picture gives the
    same bytes."""
    out = pixels.copy()
    h, w = out.shape[:2]
    known = out[:, :, 3] > 0
    if not known.any() or known.all():
        return out
    rgb = out[:, :, :3].astype(np.float64)
    rgb[~known] = 0.0
    for _ in range(steps):
        total = np.zeros_like(rgb)
        count = np.zeros((h, w))
        for dy, dx in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (-1, 1), (1, -1), (1, 1)):
            ys0, ys1 = max(0, dy), h + min(0, dy)
            xs0, xs1 = max(0, dx), w + min(0, dx)
            yd0, yd1 = max(0, -dy), h + min(0, -dy)
            xd0, xd1 = max(0, -dx), w + min(0, -dx)
            k = known[ys0:ys1, xs0:xs1]
            total[yd0:yd1, xd0:xd1] += rgb[ys0:ys1, xs0:xs1] * k[:, :, None]
            count[yd0:yd1, xd0:xd1] += k
        grow = (~known) & (count > 0)
        if not grow.any():
            break
        rgb[grow] = total[grow] / count[grow][:, None]
        known = known | grow
    rest = ~known
    if rest.any():
        visible = pixels[:, :, 3] > 0
        rgb[rest] = pixels[:, :, :3][visible].astype(np.float64).mean(axis=0)
    transparent = pixels[:, :, 3] == 0
    out[:, :, :3][transparent] = np.clip(np.rint(rgb[transparent]), 0, 255).astype(np.uint8)
    return out


def write_png(path, pixels):
    """8-bit RGBA PNG of an h x w x 4 uint8 array; fully transparent pixels
    carry the colour of the visible pixels nearby (bleed)."""
    h, w = pixels.shape[:2]
    pixels = pixels.copy()
    pixels[pixels[:, :, 3] == 0] = 0
    pixels = bleed(pixels)
    raw = b"".join(b"\x00" + pixels[y].tobytes() for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- paths


def rounded_rect(x, y, w, h, r):
    def path(ctx):
        rr = min(r, w / 2, h / 2)
        ctx.new_sub_path()
        ctx.arc(x + w - rr, y + rr, rr, -math.pi / 2, 0)
        ctx.arc(x + w - rr, y + h - rr, rr, 0, math.pi / 2)
        ctx.arc(x + rr, y + h - rr, rr, math.pi / 2, math.pi)
        ctx.arc(x + rr, y + rr, rr, math.pi, 3 * math.pi / 2)
        ctx.close_path()
    return path


def circle(cx, cy, r):
    def path(ctx):
        ctx.new_sub_path()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.close_path()
    return path


def ellipse(cx, cy, rx, ry):
    def path(ctx):
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(rx, ry)
        ctx.new_sub_path()
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.close_path()
        ctx.restore()
    return path


def polygon(points):
    def path(ctx):
        ctx.move_to(*points[0])
        for p in points[1:]:
            ctx.line_to(*p)
        ctx.close_path()
    return path


def smooth_closed(points):
    """A closed curve through the points (Catmull-Rom as cubic Beziers)."""
    n = len(points)

    def path(ctx):
        ctx.move_to(*points[0])
        for i in range(n):
            p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]
            c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
            c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
            ctx.curve_to(*c1, *c2, *p2)
        ctx.close_path()
    return path


def union(*paths):
    def path(ctx):
        for p in paths:
            p(ctx)
    return path


def star(cx, cy, r_out, r_in, points=5, rotation=-math.pi / 2):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rotation + i * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def ridge(points_top, bottom_y):
    """A closed shape under a smooth top line down to bottom_y."""
    def path(ctx):
        ctx.move_to(points_top[0][0], bottom_y)
        ctx.line_to(*points_top[0])
        for i in range(1, len(points_top)):
            x0, y0 = points_top[i - 1]
            x1, y1 = points_top[i]
            mx = (x0 + x1) / 2
            ctx.curve_to(mx, y0, mx, y1, x1, y1)
        ctx.line_to(points_top[-1][0], bottom_y)
        ctx.close_path()
    return path


class Rng:
    """A small fixed-seed generator (the same numbers on every machine)."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 1) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, a, b):
        return a + (b - a) * self.next()

    def choice(self, seq):
        return seq[int(self.next() * len(seq)) % len(seq)]


def out_dirs(argv):
    """Every drawing script takes: OUT_ASSETS STAGE. Frames go to
    STAGE/<sheet>/<frame>.png (packed later), plain images to OUT_ASSETS."""
    if len(argv) != 3:
        raise SystemExit("usage: %s OUT_ASSETS STAGE" % os.path.basename(argv[0]))
    return argv[1], argv[2]


def frame_path(stage, sheet, name):
    return os.path.join(stage, sheet, name)
