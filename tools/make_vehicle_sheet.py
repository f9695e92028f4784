#!/usr/bin/env python3
"""The vehicle sheet "vehicle1": the motorbike's chassis, its two wheels, the
rider's 21 lean pictures (each twice: light for the tinted rivals, and in the
player's livery), the fork and swing arm, the rag-doll rider's six
parts and the cannon ball.

    make_vehicle_sheet.py OUT_ASSETS STAGE

Frames go to STAGE/vehicle1/ and tools/make-assets.sh packs them into
vehicle1.png and vehicle1.plist. Chassis, fork and rider are drawn light
(near white, shaded in greys, with dark outlines and dark seat, boots,
gloves and visor): the rivals, the ghost and the two-player host multiply
them by a colour, and the greys keep every shape readable under it. Sizes
match "Vehicles" -> "vehicle1" at scale 1 (tools/config/vehicles.py): the
chassis picture is 300 x 120 with the body's centre in its middle, the
wheels 112 across for a radius of 55, and the rider's picture (180 x 170)
stands on its bottom middle. The rag doll's parts keep the sizes its
physics shapes are made from. Edges are anti-aliased; the faintest edge
pixels are dropped (style.Canvas.save, crisp), since the vehicle batch
lets every visible pixel write depth.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "art"))
import style  # noqa: E402
from style import INK, Canvas, circle, ellipse, polygon, rounded_rect, smooth_closed  # noqa: E402

SHEET = "vehicle1"

# Light, neutral colours the game can tint, and the dark parts it cannot.
WHITE = style.rgb("#f7f7f4")
LIGHT = style.rgb("#e3e4e6")
METAL = style.rgb("#c9ced6")
DARK = style.rgb("#3a3340")
TYRE = style.rgb("#2f2a36")
VISOR = style.rgb("#4b5a78")
SKIN = style.rgb("#f1d2b3")

BODY_W, BODY_H = 300, 120
WHEEL = 112
RIDER_W, RIDER_H = 180, 170
RIDER_FRAMES = 21
# The torso's lean from the vertical (forward positive), fully back .. fully
# forward; the upright frame in the middle already leans into the bar.
LEAN_BACK, LEAN_FORWARD = 0.0, 40.0
FORK_W, FORK_H = 14, 115
ARM_W, ARM_H = 112, 16

# Shade tones of the light parts: darker greys that the tints turn into
# darker reds and yellows, so the shapes read under every colour.
GREY = style.rgb("#b9bec8")
MID = style.rgb("#8c93a0")

# The paint of the bodywork and of the rider's suit and helmet. The rivals,
# the ghost and the other player are drawn from the light pictures, which
# the game tints; the player's own machine (its chassis and lean pictures
# named by the configuration) wears a livery that stands out from all three
# locations: a magenta is far from the grass and its hills, from red rock
# and ochre sand, and from snow and the blue skies (a white bike and rider
# were lost on the snow, a blue one would be against the snow's sky, an
# orange one on the red rock), with white trim, navy legs, a yellow number
# plate and a dark engine (light metal was lost on pale ground too).
TINTABLE = {"metal": METAL, "metalShade": GREY, "frame": DARK, "panel": WHITE, "panelShade": LIGHT, "trim": MID, "plate": WHITE, "number": LIGHT,
            "suit": WHITE, "suitShade": LIGHT, "suitSeam": GREY, "belt": MID, "legs": WHITE,
            "helmet": WHITE, "helmetShade": LIGHT, "helmetStripe": MID}
LIVERY_PAINT = style.rgb("#e0288f")
LIVERY_SHADE = style.rgb("#a8186a")
LIVERY = {"metal": style.rgb("#4a4e58"), "metalShade": style.rgb("#33363e"), "frame": DARK, "panel": LIVERY_PAINT, "panelShade": LIVERY_SHADE, "trim": WHITE,
          "plate": style.rgb("#ffd23a"), "number": WHITE, "suit": LIVERY_PAINT, "suitShade": LIVERY_SHADE,
          "suitSeam": WHITE, "belt": WHITE, "legs": style.rgb("#1b2f66"),
          "helmet": LIVERY_PAINT, "helmetShade": LIVERY_SHADE, "helmetStripe": WHITE}
# The player's frames: the configuration names them (tools/config/vehicles.py).
PLAYER_BODY = "playerVehicleBodyLong.png"
PLAYER_RIDER = "playerRider_%d.png"
# The player's thrown rider, in the livery: "<this>-<part>.png" (the game's
# BearRagDoll names them).
PLAYER_RAG_DOLL = "playerRagDoll"
OUTLINE = 2.5   # the vehicle is seen small: a slightly heavier line


def save(c, name):
    c.save(style.frame_path(STAGE, SHEET, name), crisp=True)


# The bike is laid out in body units (u right, v up, the physics body's
# centre at 0, 0): the wheels' centres sit at (-140, -75) and (150, -75),
# radius 55, the fork's top at (112, 16) and the swing arm's pivot at
# (-50, -10) (tools/config/vehicles.py places the pictures so).
def body_px(u, v):
    return (u + BODY_W / 2, BODY_H / 2 - v)


def pts(points, to):
    return [to(u, v) for u, v in points]


def tube(c, points, width, colour, to):
    """A round-capped tube along a polyline, outlined."""
    p = pts(points, to)

    def path(ctx):
        ctx.move_to(*p[0])
        for q in p[1:]:
            ctx.line_to(*q)
    c.stroke(path, INK, width + 2 * OUTLINE)
    c.stroke(path, colour, width)


def chassis(name="fullVehicleBodyLong.png", paint=TINTABLE):
    """Side view, front to the right: tail, seat, tank, number plate,
    frame, engine and exhaust. The body's centre is the picture's middle;
    the physics box is 260 x 50 around it."""
    c = Canvas(BODY_W, BODY_H)
    P = body_px
    # frame: down tube from the steering head to the engine's foot, the
    # backbone under the tank to the swing-arm pivot, the rear subframe
    tube(c, [(108, 18), (70, -30), (40, -52)], 8, paint["frame"], P)
    tube(c, [(104, 26), (30, 8), (-45, -8)], 9, paint["frame"], P)
    tube(c, [(-45, -8), (-110, 14)], 6, paint["frame"], P)
    # exhaust: the header leaves the cylinder forward, curls under the
    # engine and climbs to the silencer beside the tail
    tube(c, [(52, -18), (66, -34), (58, -50), (10, -56), (-30, -40), (-60, -16)], 6, paint["metalShade"], P)
    c.shape(polygon(pts([(-58, -24), (-132, 2), (-138, 16), (-128, 20), (-52, -6)], P)), paint["metal"],
            shade_colour=paint["metalShade"], outline=OUTLINE, light=(0, -1), shade_depth=0.25)
    c.shape(polygon(pts([(-132, 2), (-140, 6), (-140, 16), (-138, 16)], P)), DARK, outline=OUTLINE * 0.7,
            shade_depth=0.0)
    # engine: crankcase and the finned cylinder leaning forward
    c.shape(smooth_closed(pts([(-36, -20), (36, -22), (48, -40), (30, -58), (-24, -58), (-40, -42)], P)),
            paint["metal"], shade_colour=paint["metalShade"], outline=OUTLINE, light=(-1, -1), shade_depth=0.2)
    cyl = pts([(14, -24), (44, -24), (56, 6), (26, 10)], P)
    c.shape(polygon(cyl), paint["metal"], shade_colour=paint["metalShade"], outline=OUTLINE, shade_depth=0.2)
    for k in range(4):
        t = 0.2 + 0.2 * k
        a = (14 + (26 - 14) * t, -24 + 34 * t)
        b = (44 + (56 - 44) * t, -24 + 30 * t)
        c.stroke(polygon(pts([a, b], P)), INK, 1.6)
    c.shape(circle(*P(-8, -40), 10), paint["metalShade"], outline=OUTLINE * 0.8, shade_depth=0.0)
    c.shape(circle(*P(-8, -40), 4), MID, outline=OUTLINE * 0.6, shade_depth=0.0)
    # rear fender and tail, sweeping up behind the seat
    tail = [(-150, 26), (-100, 20), (-40, 12), (-40, 2), (-100, 4), (-146, 18)]
    c.shape(polygon(pts(tail, P)), paint["panel"], shade_colour=paint["panelShade"], outline=OUTLINE, light=(0, -1),
            shade_depth=0.3)
    # side panel under the seat with its number field
    panel = [(-92, 12), (-20, 8), (-12, -10), (-34, -20), (-80, -4)]
    c.shape(polygon(pts(panel, P)), paint["panel"], shade_colour=paint["panelShade"], outline=OUTLINE,
            light=(-1, -1), shade_depth=0.25)
    c.shape(ellipse(*P(-50, -2), 13, 8), paint["number"], outline=OUTLINE * 0.6, shade_depth=0.0)
    # tank and its scoop down toward the fork
    tank = [(-6, 16), (40, 30), (92, 30), (110, 22), (98, 2), (60, -12), (12, -4)]
    c.shape(smooth_closed(pts(tank, P)), paint["panel"], shade_colour=paint["panelShade"], outline=OUTLINE,
            light=(-1, -1), shade_depth=0.3)
    # a stripe along the tank: a mid tone that shows in every tint
    c.stroke(lambda ctx: (ctx.move_to(*P(6, 8)), ctx.curve_to(*P(40, 18), *P(70, 16), *P(100, 10))), paint["trim"], 5)
    # seat, long and flat, from the tail to the tank
    seat = [(-118, 24), (-40, 18), (8, 24), (22, 28), (-10, 30), (-60, 28), (-116, 30)]
    c.shape(smooth_closed(pts(seat, P)), DARK, shade_depth=0.0, outline=OUTLINE)
    c.stroke(polygon(pts([(-100, 27.5), (-10, 26)], P)), style.rgb("#5a5262"), 2)
    # steering head, number plate and handlebar
    tube(c, [(112, 16), (104, 36)], 9, paint["frame"], P)
    plate = [(112, 8), (138, 14), (134, 44), (106, 40)]
    c.shape(polygon(pts(plate, P)), paint["plate"], shade_colour=style.shade(paint["plate"], 0.1), outline=OUTLINE,
            light=(-1, 0), shade_depth=0.25)
    c.shape(ellipse(*P(122, 28), 6, 8), LIGHT, outline=OUTLINE * 0.6, shade_depth=0.0)
    tube(c, [(104, 34), (98, 44), (88, 47)], 5, DARK, P)
    c.shape(rounded_rect(*P(80, 51), 12, 8, 3), TYRE, outline=OUTLINE * 0.7, shade_depth=0.0)
    # foot peg
    c.shape(rounded_rect(*P(0, -22), 18, 6, 3), MID, outline=OUTLINE * 0.8, shade_depth=0.0)
    save(c, name)


def wheel(name, knobby):
    """A wheel seen from the side: tyre, rim, spokes and hub (and the brake
    disc on the front): the turn of the wheel shows in the spokes."""
    c = Canvas(WHEEL, WHEEL)
    r = WHEEL / 2
    if knobby:
        for k in range(20):
            a = 2 * math.pi * k / 20
            c.shape(rotated_rect(r + (r - 4.5) * math.cos(a), r + (r - 4.5) * math.sin(a), 8, 7, a), TYRE,
                    shade_depth=0.0, outline=1.5)
        c.shape(circle(r, r, r - 6), TYRE, shade_depth=0.0, outline=0)
    else:
        c.shape(circle(r, r, r - 1.5), TYRE, shade_depth=0.0, outline=OUTLINE)
    c.stroke(circle(r, r, r - 9), style.rgb("#4a4352"), 2.5)
    c.shape(circle(r, r, r - 14), GREY, shade_colour=MID, outline=OUTLINE, light=(-1, -1), shade_depth=0.08)
    c.shape(circle(r, r, r - 19), style.rgb("#2a2530"), outline=OUTLINE * 0.6, shade_depth=0.0)
    for k in range(12):
        a = 2 * math.pi * k / 12 + 0.13
        b = a + (0.35 if k % 2 else -0.35)
        c.stroke(polygon([(r + 8 * math.cos(b), r + 8 * math.sin(b)),
                          (r + (r - 19) * math.cos(a), r + (r - 19) * math.sin(a))]), METAL, 1.8)
    if not knobby:
        c.shape(circle(r, r, 17), GREY, shade_colour=MID, outline=1.6, shade_depth=0.15)
        for k in range(6):
            a = 2 * math.pi * k / 6
            c.shape(circle(r + 11 * math.cos(a), r + 11 * math.sin(a), 2.2), MID, outline=1.0, shade_depth=0.0)
    c.shape(circle(r, r, 9), METAL, shade_colour=GREY, outline=1.6, shade_depth=0.2)
    c.shape(circle(r, r, 3.5), DARK, outline=0, shade_depth=0.0)
    save(c, name)


def rotated_rect(cx, cy, w, h, a):
    ca, sa = math.cos(a), math.sin(a)
    corners = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    return polygon([(cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in corners])


# The rider, in the same body units: the picture's bottom middle is at
# (50, -36) (the configuration's offset), so a point (u, v) is the
# picture's pixel (u + 40, 134 - v).
def rider_px(u, v):
    return (u + 40.0, 134.0 - v)


HIP = (5.0, 30.0)
KNEE = (46.0, 14.0)
PEG = (10.0, -22.0)
GRIP = (86.0, 46.0)
TORSO = 54.0           # hip to shoulder
UPPER_ARM, FOREARM = 40.0, 40.0
HELMET_R = 19.0


def along(p, angle, length):
    """The point length from p in the direction angle (from the vertical,
    forward positive)."""
    return (p[0] + length * math.sin(angle), p[1] + length * math.cos(angle))


def elbow_of(shoulder, grip):
    """Two-bone reach: the elbow bends down and back; a straight arm when the
    grip is out of reach."""
    dx, dy = grip[0] - shoulder[0], grip[1] - shoulder[1]
    d = math.hypot(dx, dy) or 1.0
    if d >= UPPER_ARM + FOREARM:
        return ((shoulder[0] + grip[0]) / 2, (shoulder[1] + grip[1]) / 2)
    a = (UPPER_ARM ** 2 - FOREARM ** 2 + d * d) / (2 * d)
    h = math.sqrt(max(0.0, UPPER_ARM ** 2 - a * a))
    mx, my = shoulder[0] + dx * a / d, shoulder[1] + dy * a / d
    # the bend away from the bar: below the line from shoulder to grip
    return (mx + h * dy / d, my - h * dx / d)


def figure(c, parts, colour, shade_colour, to):
    """Draws a set of limbs and bodies as one figure: every outline first,
    then every fill over them, so the joins have no inner lines. parts:
    ("limb", a, b, width) capsules and ("blob", path) shapes."""
    def each(kind):
        for part in parts:
            if part[0] == "limb":
                _, a, b, w = part
                pa, pb = to(*a), to(*b)
                path = (lambda pa, pb: lambda ctx: (ctx.move_to(*pa), ctx.line_to(*pb)))(pa, pb)
                if kind == "ink":
                    c.stroke(path, INK, w + 2 * OUTLINE)
                else:
                    c.stroke(path, colour, w)
            else:
                if kind == "ink":
                    c.stroke(part[1], INK, 2 * OUTLINE)
                else:
                    c.flat(part[1], colour)
    each("ink")
    each("fill")


def rider_pose(lean):
    """The joints of the riding pose at a torso lean (radians)."""
    shoulder = along(HIP, lean, TORSO)
    neck = along(HIP, lean, TORSO + 6)
    head = along(HIP, lean, TORSO + 6 + HELMET_R - 2)
    elbow = elbow_of(shoulder, GRIP)
    return shoulder, neck, head, elbow


def rider(index, name="rider_%d.png", paint=TINTABLE):
    """Lean picture index of RIDER_FRAMES: 0 fully back, the middle in the
    riding crouch, the last fully forward. The rider faces right; the hip
    stays on the seat, the feet on the pegs and the hands on the bar, the
    body turns about the hip."""
    t = index / (RIDER_FRAMES - 1)
    lean = math.radians(LEAN_BACK + (LEAN_FORWARD - LEAN_BACK) * t)
    c = Canvas(RIDER_W, RIDER_H)
    P = rider_px
    shoulder, neck, head, elbow = rider_pose(lean)
    # the torso: a rounded wedge from the hip (wide seat) to the shoulders
    back = along(HIP, lean - math.pi / 2, 13)
    front = along(HIP, lean + math.pi / 2, 12)
    sb = along(shoulder, lean - math.pi / 2, 13)
    sf = along(shoulder, lean + math.pi / 2, 11)
    torso = smooth_closed(pts([along(back, lean + math.pi, 4), along(front, lean + math.pi, 2), front,
                               along(sf, lean, -4), along(shoulder, lean, 8), along(sb, lean, -2), back], P))
    legs = [("limb", HIP, KNEE, 20), ("limb", KNEE, PEG, 16)]
    upper = [("blob", torso), ("limb", shoulder, elbow, 14), ("limb", elbow, GRIP, 12), ("limb", neck, shoulder, 12)]
    if paint["legs"] == paint["suit"]:
        figure(c, legs + upper, paint["suit"], paint["suitShade"], P)
    else:
        figure(c, legs, paint["legs"], paint["legs"], P)
        figure(c, upper, paint["suit"], paint["suitShade"], P)
    # the suit's shading and seams: mid tones that every tint keeps
    c.stroke(lambda ctx: (ctx.move_to(*P(*along(HIP, lean, 10))), ctx.line_to(*P(*along(shoulder, lean, -6)))),
             paint["suitSeam"], 6)
    belt = [along(HIP, lean - math.pi / 2, 12), along(HIP, lean + math.pi / 2, 11)]
    belt = [along(p, lean, 11) for p in belt]
    c.stroke(polygon(pts(belt, P)), paint["belt"], 4)
    kp = along(KNEE, 0, 0)
    c.shape(ellipse(*P(*kp), 9, 8), LIGHT, shade_colour=GREY, outline=OUTLINE * 0.6, shade_depth=0.2)
    # boot on the peg and glove on the grip
    c.shape(smooth_closed(pts([(PEG[0] - 10, PEG[1] + 16), (PEG[0] + 8, PEG[1] + 16), (PEG[0] + 10, PEG[1] + 2),
                               (PEG[0] + 22, PEG[1] - 2), (PEG[0] + 22, PEG[1] - 8), (PEG[0] - 10, PEG[1] - 8)], P)),
            DARK, outline=OUTLINE, shade_depth=0.0)
    c.stroke(polygon(pts([(PEG[0] - 8, PEG[1] + 6), (PEG[0] + 6, PEG[1] + 6)], P)), MID, 2)
    c.shape(circle(*P(*GRIP), 8), DARK, outline=OUTLINE, shade_depth=0.0)
    # helmet: shell, peak, chin guard and the visor (dark: reads the same
    # under every tint)
    hx, hy = P(*head)
    rot = -lean  # the picture's y runs down: turn the helmet with the body
    helmet = [(-19, -2), (-14, -15), (0, -20), (14, -14), (19, 0), (18, 8), (22, 15), (10, 19), (-6, 18),
              (-17, 11)]
    c.shape(smooth_closed(turn(helmet, rot, hx, hy)), paint["helmet"], shade_colour=paint["helmetShade"],
            outline=OUTLINE, light=(-1, -1), shade_depth=0.25)
    c.shape(polygon(turn([(2, -18), (26, -12), (24, -6), (4, -10)], rot, hx, hy)), paint["helmet"],
            shade_colour=paint["helmetShade"], outline=OUTLINE * 0.8, shade_depth=0.0)
    c.shape(smooth_closed(turn([(5, -6), (20, -5), (21, 4), (7, 4)], rot, hx, hy)), VISOR, outline=OUTLINE * 0.8,
            shade_depth=0.0)
    c.flat(polygon(turn([(9, -4), (16, -4), (12, -1)], rot, hx, hy)), style.rgb("#9fb2d4"))
    c.stroke(polygon(turn([(-15, 2), (-2, -14)], rot, hx, hy)), paint["helmetStripe"], 3.5)
    save(c, name % index)


def turn(points, angle, cx, cy):
    """Points around (cx, cy) turned by angle (radians, clockwise on the
    picture), as a list."""
    ca, sa = math.cos(angle), math.sin(angle)
    return [(cx + x * ca + y * sa, cy - x * sa + y * ca) for x, y in points]


def fork():
    """The fork leg, top at the top: the slim chromed tube and the wider
    slider carrying the axle at its foot."""
    c = Canvas(FORK_W, FORK_H)
    c.shape(rounded_rect(3.5, 1, 7, FORK_H * 0.6, 3), METAL, shade_colour=GREY, outline=1.8, light=(-1, 0),
            shade_depth=0.3)
    c.shape(rounded_rect(1.5, FORK_H * 0.5, 11, FORK_H * 0.5 - 1.5, 4), LIGHT, shade_colour=GREY, outline=1.8,
            light=(-1, 0), shade_depth=0.3)
    c.stroke(polygon([(3, FORK_H * 0.56), (11, FORK_H * 0.56)]), MID, 2)
    save(c, "frontSuspension.png")


def swing_arm():
    """The swing arm, pivot at the right end, the rear axle at the left."""
    c = Canvas(ARM_W, ARM_H)
    c.shape(polygon([(6, 4), (ARM_W - 8, 2), (ARM_W - 8, ARM_H - 2), (6, ARM_H - 5)]), GREY, shade_colour=MID,
            outline=1.8, light=(0, -1), shade_depth=0.3)
    c.shape(circle(ARM_W - 8, ARM_H / 2, 6), METAL, outline=1.6, shade_depth=0.0)
    c.shape(circle(7, ARM_H / 2 - 0.5, 5), DARK, outline=1.6, shade_depth=0.0)
    save(c, "rearSuspension.png")


def rag_doll(paint=TINTABLE, prefix="bearRagDoll"):
    """The thrown rider's parts, each upright with its joint end at the
    top, in the rider's suit (`paint`: the light pictures the rivals' dolls
    tint, or the player's livery); their sizes are the doll's physics sizes
    (the shapes are made from the frames), so they stay as they are."""
    light = paint is TINTABLE
    head = Canvas(30, 30)
    helmet = [(-13, -1), (-10, -10), (0, -13.5), (10, -9), (13.5, 0), (13, 6), (14, 10), (6, 13), (-4, 12.5),
              (-11, 8)]
    head.shape(smooth_closed([(15 + x, 15 + y) for x, y in helmet]), paint["helmet"],
               shade_colour=paint["helmetShade"], outline=2.0, light=(-1, -1), shade_depth=0.25)
    head.shape(smooth_closed([(15 + x, 15 + y) for x, y in [(3, -4), (13, -3), (13.5, 3), (4, 3)]]), VISOR,
               outline=1.6, shade_depth=0.0)
    head.stroke(polygon([(5, 16), (13, 4)]), paint["helmetStripe"], 2.5)
    save(head, prefix + "-head.png")
    parts = [("torso", 26, 50), ("upperArm", 11, 28), ("lowerArm", 10, 26), ("upperLeg", 15, 34), ("lowerLeg", 13, 34)]
    for part, w, h in parts:
        c = Canvas(w, h)
        suit, shade = (paint["legs"], paint["legs"]) if "Leg" in part and not light else (paint["suit"], paint["suitShade"])
        c.shape(rounded_rect(1.2, 1.2, w - 2.4, h - 2.4, min(w, h) / 2 - 1.2), suit, shade_colour=shade,
                outline=2.0, light=(-1, 0), shade_depth=0.3)
        if part == "torso":
            c.stroke(polygon([(w * 0.55, 6), (w * 0.55, h - 8)]), paint["suitSeam"], 5)
            c.stroke(polygon([(2.5, h * 0.72), (w - 2.5, h * 0.72)]), paint["belt"], 4)
        elif part == "lowerArm":
            c.shape(circle(w / 2, h - w / 2 - 0.5, w / 2 - 0.8), DARK, outline=1.6, shade_depth=0.0)
        elif part == "lowerLeg":
            c.shape(rounded_rect(1.2, h - 12, w - 2.4, 10.8, 3), DARK, outline=1.6, shade_depth=0.0)
        elif part == "upperLeg":
            # the knee pad
            knee = (LIGHT, GREY) if light else (paint["suit"], paint["suitShade"])
            c.shape(ellipse(w / 2, h - 8, w / 2 - 2, 6), knee[0], shade_colour=knee[1], outline=1.2, shade_depth=0.2)
        save(c, "%s-%s.png" % (prefix, part))


def cannon_ball():
    c = Canvas(24, 24)
    c.shape(circle(12, 12, 10.5), DARK)
    c.flat(ellipse(8.5, 8, 3, 2), LIGHT)
    save(c, "cannonBallDark.png")


def main():
    global STAGE
    _assets, STAGE = style.out_dirs(sys.argv)
    os.makedirs(os.path.join(STAGE, SHEET), exist_ok=True)
    chassis()
    chassis(PLAYER_BODY, LIVERY)
    wheel("vehicleWheel.png", knobby=False)
    wheel("vehicleWheelPaddles.png", knobby=True)
    for i in range(RIDER_FRAMES):
        rider(i)
        rider(i, PLAYER_RIDER, LIVERY)
    fork()
    swing_arm()
    rag_doll()
    rag_doll(LIVERY, PLAYER_RAG_DOLL)
    cannon_ball()


STAGE = None

if __name__ == "__main__":
    main()
