#!/usr/bin/env python3
"""Draws assets/fire.png: the particle presets' soft round particle.

A 32 x 32 white disc whose alpha falls off smoothly from the centre to
nothing at the edge (a squared cosine of the distance), on transparent
ground; particles take their colour from the emitter, so the image is white.
Written with the standard library only; run it again to reproduce the file
byte for byte.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32


def alpha_at(x, y):
    """Coverage of the pixel whose centre is (x + 0.5, y + 0.5)."""
    centre = SIZE / 2.0
    dx = (x + 0.5 - centre) / centre
    dy = (y + 0.5 - centre) / centre
    d = math.sqrt(dx * dx + dy * dy)
    if d >= 1.0:
        return 0
    return int(round(255 * math.cos(d * math.pi / 2) ** 2))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes():
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)  # no filter
        for x in range(SIZE):
            raw += bytes((255, 255, 255, alpha_at(x, y)))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "fire.png")
    with open(out, "wb") as f:
        f.write(png_bytes())


if __name__ == "__main__":
    main()
