#!/usr/bin/env python3
"""Looks for the bike in a 480x320 screenshot of a ride: a pixel of the
chassis colour (near white) in the middle third of the picture with a pixel
of the grass location's ground colour below it.

    ride_probe.py PICTURE

Exit status 0 when found, 1 when not, 77 when the picture is all one colour
(the race camera does not show the level yet: nothing to look for)."""

import struct
import sys
import zlib

CHASSIS = (247, 247, 244)
GROUND = [(0x64, 0xAD, 0x4B), (0x8F, 0xD1, 0x60), (0x8D, 0x5E, 0x3C)]  # ground, its top edge, soil


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _c, _f, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit("%s: only 8-bit RGB(A) pictures" % path)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def near(p, q, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def main():
    width, height, rows = read_png(sys.argv[1])
    if len({p for row in rows for p in row}) == 1:
        print("the picture is one colour: the race camera does not show the level yet")
        return 77
    for y in range(height // 3, 2 * height // 3):
        for x in range(width // 3, 2 * width // 3):
            if near(rows[y][x], CHASSIS, 12):
                if any(near(rows[yy][x], g, 30) for yy in range(y + 1, height) for g in GROUND):
                    print("chassis at %d, %d with ground below" % (x, y))
                    return 0
    print("no chassis with ground below it in the middle third")
    return 1


if __name__ == "__main__":
    sys.exit(main())
