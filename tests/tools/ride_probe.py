#!/usr/bin/env python3
"""Looks for the bike on the road in a 480x320 screenshot of a ride on the
grass test track, where the race camera follows the bike:

- a bike-sized patch of the player's livery colour (magenta) in the middle third
  of the picture, where the camera keeps the bike;
- the road under it: the grass location's soil colour (below the road's
  grass lip) a short way below the
  patch's lowest pixel in most of its columns, so the bike neither flies
  high above the road nor sinks into the ground.

    ride_probe.py PICTURE

Exit status 0 when found, 1 when not."""

import struct
import sys
import zlib

CHASSIS = (0xE0, 0x28, 0x8F)  # the player's livery (tools/make_vehicle_sheet.py)
SOIL = (0x8D, 0x5E, 0x3C)  # the grass location's soil, under the road's top
# At 480x320 the camera shows the bike about 40 pixels long: its chassis and
# rider show at least this many pixels of the livery.
BIKE_PIXELS = 20
# The road's top band over the soil is about 20 pixels deep under the bike,
# and the ground's lip (its turf) lies between the two.
ROAD_DEPTH = 45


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
        print("the picture is one colour: the level is not drawn")
        return 1
    bike = [(x, y) for y in range(height // 3, 2 * height // 3) for x in range(width // 3, 2 * width // 3)
            if near(rows[y][x], CHASSIS, 12)]
    if len(bike) < BIKE_PIXELS:
        print("%d livery pixels in the middle third: no bike there" % len(bike))
        return 1
    columns = sorted({x for x, _ in bike})
    bottom = max(y for _, y in bike)
    on_road = [x for x in columns
               if any(near(rows[y][x], SOIL, 16) for y in range(bottom + 1, min(height, bottom + 1 + ROAD_DEPTH)))]
    if 2 * len(on_road) <= len(columns):
        print("the bike at %d..%d, %d: the road is not under it in %d of %d columns" % (
            columns[0], columns[-1], bottom, len(columns) - len(on_road), len(columns)))
        return 1
    print("the bike at %d..%d, lowest %d (%d pixels), the road under %d of %d columns" % (
        columns[0], columns[-1], bottom, len(bike), len(on_road), len(columns)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
