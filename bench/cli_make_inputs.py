#!/usr/bin/env python3
"""Makes COUNT copies of a 4-bit bitmap, each with four pixel bytes changed.

    python3 bench/cli_make_inputs.py SAMPLE FOLDER COUNT

The new bytes are made of the indices 15, 9, 12 and 2 only (white, red, blue
and green under the Windows palette), so every copy converts without a
question. Files are named 0000.bmp, 0001.bmp, ...
"""

import sys
from pathlib import Path

MAPPED = (15, 9, 12, 2)
PIXELS_AT, PIXEL_BYTES = 118, 4096


def main():
    sample, folder, count = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3])
    data = sample.read_bytes()
    for i in range(count):
        copy = bytearray(data)
        for j in range(4):
            at = PIXELS_AT + (i * 613 + j * 1031) % PIXEL_BYTES
            high, low = MAPPED[(i + j) % 4], MAPPED[(i // 4 + j) % 4]
            copy[at] = high << 4 | low
        (folder / f"{i:04d}.bmp").write_bytes(copy)


if __name__ == "__main__":
    main()
