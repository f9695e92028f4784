#!/usr/bin/env python3
"""The vehicle sheet "vehicle1": the motorbike's chassis, its two wheels, the
rider's 21 lean pictures, the fork and swing arm, the rag-doll rider's six
parts and the cannon ball.

    make_vehicle_sheet.py OUT_ASSETS STAGE

Frames go to STAGE/vehicle1/ and tools/make-assets.sh packs them into
vehicle1.png and vehicle1.plist. Chassis and rider are drawn light (near
white with dark detail): the rivals and the two-player host multiply them by
a colour. Sizes match "Vehicles" -> "vehicle1" at scale 1 (tools/config/
vehicles.py): the chassis picture is 300 x 80 with the body's centre in its
middle, the wheels 112 across for a radius of 55, and the rider stands on
its bottom middle. Everything is saved crisp: the vehicle batch discards
only fully transparent pixels.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "art"))
import style  # noqa: E402
from style import INK, Canvas, circle, ellipse, polygon, rounded_rect  # noqa: E402

SHEET = "vehicle1"

# Light, neutral colours the game can tint, and the dark parts it cannot.
WHITE = style.rgb("#f7f7f4")
LIGHT = style.rgb("#e3e4e6")
METAL = style.rgb("#c9ced6")
DARK = style.rgb("#3a3340")
TYRE = style.rgb("#2f2a36")
VISOR = style.rgb("#4b5a78")
SKIN = style.rgb("#f1d2b3")

BODY_W, BODY_H = 300, 80
WHEEL = 112
RIDER_W, RIDER_H = 180, 136
RIDER_FRAMES = 21
LEAN_DEGREES = 38.0  # fully back .. fully forward
FORK_W, FORK_H = 14, 115
ARM_W, ARM_H = 112, 16


def save(c, name):
    c.save(style.frame_path(STAGE, SHEET, name), crisp=True)


def chassis():
    """Side view, front to the right. The body's centre is the picture's
    (150, 40); the physics box is 260 x 50 around it."""
    c = Canvas(BODY_W, BODY_H)
    # frame tubes from the steering head down to the engine and back
    c.shape(polygon([(250, 18), (262, 22), (190, 62), (176, 58)]), METAL, shade_depth=0.0)
    c.shape(polygon([(90, 40), (200, 40), (196, 50), (96, 50)]), METAL, shade_depth=0.0)
    # engine block under the tank
    c.shape(rounded_rect(120, 42, 70, 30, 7), LIGHT)
    c.shape(circle(140, 58, 9), METAL, shade_depth=0.0)
    c.stroke(polygon([(165, 48), (165, 68)]), INK, 1.5)
    c.stroke(polygon([(175, 48), (175, 68)]), INK, 1.5)
    # exhaust along the lower back
    c.shape(rounded_rect(30, 60, 110, 9, 4.5), METAL)
    # tank and side panel: the white body
    c.shape(polygon([(150, 16), (235, 12), (252, 26), (232, 44), (150, 44)]), WHITE)
    c.shape(polygon([(40, 30), (150, 26), (150, 46), (60, 48), (30, 42)]), WHITE)
    # seat
    c.shape(rounded_rect(70, 14, 92, 14, 7), DARK, shade_depth=0.0)
    # front number plate and rear fender tip
    c.shape(polygon([(262, 8), (288, 20), (282, 40), (258, 30)]), WHITE)
    c.shape(polygon([(8, 34), (40, 30), (36, 42), (12, 42)]), WHITE)
    # handlebar
    c.stroke(polygon([(246, 14), (236, 2)]), INK, 4)
    c.stroke(polygon([(236, 2), (222, 4)]), INK, 4)
    # a stripe of detail
    c.stroke(polygon([(160, 30), (230, 26)]), DARK, 3)
    save(c, "fullVehicleBodyLong.png")


def wheel(name, paddles):
    c = Canvas(WHEEL, WHEEL)
    r = WHEEL / 2
    if paddles:
        # knobs around the tyre: the rear wheel digs in
        for k in range(16):
            a = 2 * math.pi * k / 16
            x, y = r + (r - 4) * math.cos(a), r + (r - 4) * math.sin(a)
            c.shape(circle(x, y, 4.5), TYRE, shade_depth=0.0, outline=1.5)
        c.shape(circle(r, r, r - 6), TYRE, shade_depth=0.0)
    else:
        c.shape(circle(r, r, r - 2), TYRE, shade_depth=0.0)
    c.shape(circle(r, r, r - 16), METAL)
    c.shape(circle(r, r, r - 22), DARK, shade_depth=0.0, outline=0)
    # spokes: the turn of the wheel shows
    for k in range(8):
        a = 2 * math.pi * k / 8 + 0.2
        c.stroke(polygon([(r, r), (r + (r - 22) * math.cos(a), r + (r - 22) * math.sin(a))]), METAL, 2.5)
    c.shape(circle(r, r, 8), LIGHT, outline=1.5)
    save(c, name)


def rotate(points, angle, cx, cy):
    ca, sa = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in points]


def limb(c, a, b, width, colour):
    """A rounded limb from a to b."""
    (x0, y0), (x1, y1) = a, b
    d = math.hypot(x1 - x0, y1 - y0) or 1.0
    nx, ny = -(y1 - y0) / d * width / 2, (x1 - x0) / d * width / 2
    c.shape(polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]), colour,
            shade_depth=0.0)
    c.shape(circle(x1, y1, width / 2), colour, shade_depth=0.0, outline=1.5)


def rider(index):
    """Lean picture index of RIDER_FRAMES: 0 fully back, the middle upright,
    the last fully forward. The rider faces right and sits on the bottom
    middle of the picture (the anchor); the hip stays, the body turns."""
    t = index / (RIDER_FRAMES - 1) * 2 - 1
    lean = math.radians(LEAN_DEGREES * t)
    c = Canvas(RIDER_W, RIDER_H)
    hip = (66, RIDER_H - 18)
    # legs: thigh along the seat, shin down to the peg
    knee = (92, RIDER_H - 26)
    peg = (86, RIDER_H - 4)
    limb(c, hip, knee, 16, WHITE)
    limb(c, knee, peg, 13, WHITE)
    c.shape(rounded_rect(80, RIDER_H - 10, 18, 8, 3), DARK, shade_depth=0.0, outline=1.5)
    # torso and head turned about the hip (forward is clockwise on screen)
    torso_top = rotate([(hip[0], hip[1] - 52)], lean, *hip)[0]
    neck = rotate([(hip[0], hip[1] - 58)], lean, *hip)[0]
    head = rotate([(hip[0] + 2, hip[1] - 76)], lean, *hip)[0]
    body = rotate([(hip[0] - 12, hip[1] + 4), (hip[0] + 12, hip[1] + 4), (hip[0] + 11, hip[1] - 54),
                   (hip[0] - 11, hip[1] - 54)], lean, *hip)
    c.shape(polygon(body), WHITE)
    c.stroke(polygon([rotate([(hip[0] - 11, hip[1] - 30)], lean, *hip)[0],
                      rotate([(hip[0] + 11, hip[1] - 30)], lean, *hip)[0]]), DARK, 3)
    # arm from the shoulder to the grip ahead
    grip = (RIDER_W - 10, RIDER_H - 30)
    elbow = ((torso_top[0] + grip[0]) / 2, max(torso_top[1], grip[1]) + 8)
    limb(c, torso_top, elbow, 11, WHITE)
    limb(c, elbow, grip, 10, WHITE)
    c.shape(circle(grip[0], grip[1], 5), DARK, shade_depth=0.0, outline=1.5)
    # helmet with its visor
    c.shape(circle(head[0], head[1], 15), WHITE)
    visor = rotate([(head[0] + 2, head[1] - 6), (head[0] + 15, head[1] - 3), (head[0] + 14, head[1] + 5),
                    (head[0] + 3, head[1] + 4)], lean, *head)
    c.shape(polygon(visor), VISOR, shade_depth=0.0, outline=1.5)
    del neck
    save(c, "rider_%d.png" % index)


def fork():
    c = Canvas(FORK_W, FORK_H)
    c.shape(rounded_rect(3, 0, 8, FORK_H * 0.55, 3), METAL, shade_depth=0.0)
    c.shape(rounded_rect(2, FORK_H * 0.45, 10, FORK_H * 0.55 - 1, 4), LIGHT)
    save(c, "frontSuspension.png")


def swing_arm():
    c = Canvas(ARM_W, ARM_H)
    c.shape(rounded_rect(1, 3, ARM_W - 2, ARM_H - 6, 5), METAL)
    c.shape(circle(ARM_W - 8, ARM_H / 2, 4), DARK, shade_depth=0.0, outline=1.5)
    save(c, "rearSuspension.png")


def rag_doll():
    """The thrown rider's parts, upright and tight (the doll's shapes are
    the frames' sizes), in the rider's suit."""
    head = Canvas(30, 30)
    head.shape(circle(15, 15, 13.5), WHITE)
    head.shape(polygon([(16, 9), (28, 12), (27, 20), (17, 19)]), VISOR, shade_depth=0.0, outline=1.5)
    save(head, "bearRagDoll-head.png")
    parts = [("bearRagDoll-torso.png", 26, 50, WHITE), ("bearRagDoll-upperArm.png", 11, 28, WHITE),
             ("bearRagDoll-lowerArm.png", 10, 26, WHITE), ("bearRagDoll-upperLeg.png", 15, 34, WHITE),
             ("bearRagDoll-lowerLeg.png", 13, 34, WHITE)]
    for name, w, h, colour in parts:
        c = Canvas(w, h)
        c.shape(rounded_rect(1, 1, w - 2, h - 2, min(w, h) / 2 - 1), colour)
        if name.endswith("torso.png"):
            c.stroke(polygon([(2, h * 0.45), (w - 2, h * 0.45)]), DARK, 3)
        save(c, name)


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
    wheel("vehicleWheel.png", paddles=False)
    wheel("vehicleWheelPaddles.png", paddles=True)
    for i in range(RIDER_FRAMES):
        rider(i)
    fork()
    swing_arm()
    rag_doll()
    cannon_ball()


STAGE = None

if __name__ == "__main__":
    main()
