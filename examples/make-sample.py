#!/usr/bin/env python3
"""Draws examples/pixloom-sample.bmp: a 128 x 64, 4-bit uncompressed bitmap.

It uses only the palette indices that the Windows palette maps to calculator
colours: 15 white, 9 red, 12 blue and 2 green. A sun over green hills and a
blue sea, with the program's name in the sky.

    python3 examples/make-sample.py [OUTPUT]
"""

import math
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 128, 64
WHITE, RED, BLUE, GREEN = 15, 9, 12, 2

# The standard Windows 16-colour palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# A 3 x 5 font for the letters of the name.
FONT = {
    "P": ["111", "101", "111", "100", "100"],
    "I": ["111", "010", "010", "010", "111"],
    "X": ["101", "101", "010", "101", "101"],
    "L": ["100", "100", "100", "100", "111"],
    "O": ["111", "101", "101", "101", "111"],
    "M": ["101", "111", "111", "101", "101"],
}


def draw():
    """Returns rows of palette indices, top row first."""
    img = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    # The sun with its rays, top right.
    cx, cy, r = 104, 16, 8
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy)
            if d <= r:
                img[y][x] = RED
            elif r + 3 <= d <= r + 7:
                angle = math.degrees(math.atan2(y - cy, x - cx)) % 45
                if angle < 6 or angle > 39:
                    img[y][x] = RED

    # Two green hills.
    for x in range(WIDTH):
        h1 = 40 - 12 * math.exp(-((x - 30) / 22) ** 2)
        h2 = 44 - 9 * math.exp(-((x - 84) / 18) ** 2)
        top = int(min(h1, h2))
        for y in range(top, 50):
            img[y][x] = GREEN

    # The sea, with white wave crests.
    for y in range(50, HEIGHT):
        for x in range(WIDTH):
            crest = (y - 50) % 5 == 1 and (x + 3 * y) % 12 < 4
            img[y][x] = WHITE if crest else BLUE

    # A small boat with a red sail on the sea.
    for i in range(8):
        for x in range(60 - i // 2, 61):
            img[51 + i][x] = RED
    for x in range(54, 67):
        img[59][x] = RED
    for x in range(56, 65):
        img[60][x] = RED

    # The name in blue, scaled by two, top left.
    x0, y0, scale = 6, 6, 2
    for letter in "PIXLOOM":
        for row, bits in enumerate(FONT[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            img[y0 + row * scale + dy][x0 + col * scale + dx] = BLUE
        x0 += 4 * scale

    # Two birds in blue.
    for bx, by in ((40, 22), (50, 18)):
        for dx, dy in ((-2, -1), (-1, 0), (0, 1), (1, 0), (2, -1)):
            img[by + dy][bx + dx] = BLUE
    return img


def encode(img):
    pixel_bytes = bytearray()
    for y in reversed(range(HEIGHT)):  # bottom row first
        row = img[y]
        for x in range(0, WIDTH, 2):
            pixel_bytes.append(row[x] << 4 | row[x + 1])
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    size = offset + len(pixel_bytes)
    file_header = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0,
                              len(pixel_bytes), 2835, 2835, 16, 0)
    return file_header + info_header + palette + bytes(pixel_bytes)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("pixloom-sample.bmp")
    data = encode(draw())
    assert len(data) == 4214
    out.write_bytes(data)


if __name__ == "__main__":
    main()
