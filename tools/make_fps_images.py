#!/usr/bin/env python3
"""Draws assets/fps_images.png: the frames-per-second label's character map.

Cells of 16 x 24 pixels in character-code order from "." (code 46): ".", "/",
then the digits 0 to 9. Each glyph is a 5 x 7 pixel design drawn at twice its
size in white with a one-pixel black outline, on transparent ground, so it
reads over any scene. Written with the standard library only; run it again to
reproduce the file byte for byte.
"""

import os
import struct
import sys
import zlib

CELL_W, CELL_H = 16, 24
SCALE = 2
ORIGIN_X, ORIGIN_Y = 3, 5  # top-left of the scaled glyph inside its cell

GLYPHS = {
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "/": ["00001", "00001", "00010", "00100", "01000", "10000", "10000"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}
ORDER = "./0123456789"


def draw():
    width, height = CELL_W * len(ORDER), CELL_H
    ink = [[False] * width for _ in range(height)]
    for index, char in enumerate(ORDER):
        for gy, row in enumerate(GLYPHS[char]):
            for gx, bit in enumerate(row):
                if bit != "1":
                    continue
                for dy in range(SCALE):
                    for dx in range(SCALE):
                        x = index * CELL_W + ORIGIN_X + gx * SCALE + dx
                        y = ORIGIN_Y + gy * SCALE + dy
                        ink[y][x] = True
    pixels = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if ink[y][x]:
                row += bytes((255, 255, 255, 255))
                continue
            edge = any(
                0 <= y + dy < height and 0 <= x + dx < width and ink[y + dy][x + dx]
                for dy in (-1, 0, 1)
                for dx in (-1, 0, 1)
            )
            row += bytes((0, 0, 0, 255)) if edge else bytes((0, 0, 0, 0))
        pixels.append(bytes(row))
    return width, height, pixels


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "fps_images.png")
    width, height, rows = draw()
    with open(out, "wb") as f:
        f.write(png(width, height, rows))
    print(f"wrote {out} ({width}x{height}, cells {CELL_W}x{CELL_H} from '{ORDER[0]}')")


if __name__ == "__main__":
    main()
