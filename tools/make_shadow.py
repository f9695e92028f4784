#!/usr/bin/env python3
"""Writes the vehicle's shadow outline, the bundle file "shadow".

    tools/make_shadow.py OUT     write OUT/shadow

The game reads one "x,y,z" point per line, scales it by the vehicle's scale,
lays it on the ground under the vehicle (x along the track, z into the
screen, y above the ground) and draws all points as one triangle strip. So
the points alternate between the far and the near edge of an ellipse, from
its back tip to its front tip, which fills the ellipse.
"""

import math
import os
import sys

# The ellipse under a motorbike about 150 units from axle to axle with
# wheels of radius 55: a little longer than the bike from tyre to tyre,
# and about as deep as a rider is wide.
HALF_LENGTH = 120.0
HALF_DEPTH = 32.0
# Points along the length; the strip has two per station except at the tips.
STATIONS = 17


def outline():
    points = []
    for i in range(STATIONS):
        # stations closer together at the tips, where the edge curves most
        u = -math.cos(math.pi * i / (STATIONS - 1))
        x = HALF_LENGTH * u
        z = HALF_DEPTH * math.sqrt(max(0.0, 1.0 - u * u))
        if i in (0, STATIONS - 1):
            points.append((x, 0.0, 0.0))
        else:
            points.append((x, 0.0, -z))   # far edge
            points.append((x, 0.0, z))    # near edge
    return points


def text():
    def num(v):
        v = round(v, 2) + 0.0  # no "-0"
        return ("%.2f" % v).rstrip("0").rstrip(".")
    return "".join("%s,%s,%s\n" % (num(x), num(y), num(z)) for x, y, z in outline())


def main(argv):
    if len(argv) != 1:
        print("usage: make_shadow.py OUT", file=sys.stderr)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    with open(os.path.join(argv[0], "shadow"), "w", encoding="ascii", newline="\n") as f:
        f.write(text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
