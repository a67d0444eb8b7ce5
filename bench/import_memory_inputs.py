#!/usr/bin/python3
"""Writes one input for bench/import_memory.sh.

    python3 bench/import_memory_inputs.py CASE PATH

CASE is one of:
  webp-canvas   an animated WebP of a few hundred bytes whose canvas is
                8192 x 8192 pixels and whose only frame is 1 x 1
  bmp-32bit     a 32-bit BMP of 8192 x 8191 pixels (256 MB, under the file
                limit), bottom row first, its alpha bytes 255
  bmp-8bit      an 8-bit BMP of 8000 x 6000 pixels with 256 colours
  gif-screen    a GIF of a few dozen bytes whose screen is 16000 x 15000
                pixels (240 million, under the pixel limit) and whose only
                frame is 1 x 1
  zeros         255 MB of zero bytes: no picture
  jpeg-big      a 12,000 x 9,000 JPEG (quality 90, 4:2:0)
  png-big       a 12,000 x 9,000 PNG (8-bit RGB)
  webp-big      an 8,000 x 6,000 lossy WebP (quality 80)

The big pictures are a Mandelbrot set and gradients, scaled up from 1,200 x
900 so that they have some detail everywhere; the rest is written in blocks
and never held whole. Needs python3-pil.
"""

import io
import struct
import sys

BLOCK = 1 << 20


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def webp_canvas(path):
    from PIL import Image

    one = io.BytesIO()
    Image.new("RGBA", (1, 1), (200, 30, 40, 255)).save(one, "WEBP", lossless=True)
    vp8l = one.getvalue()[12:]  # the VP8L chunk, after RIFF....WEBP
    width = height = 8192
    vp8x = bytes([0x02, 0, 0, 0]) + (width - 1).to_bytes(3, "little") + (
        height - 1).to_bytes(3, "little")  # the animation flag
    anim = struct.pack("<IH", 0xFFFFFFFF, 0)
    frame = (0).to_bytes(3, "little") * 2 + (0).to_bytes(3, "little") * 2 + (
        100).to_bytes(3, "little") + b"\0" + vp8l
    body = b"WEBP" + chunk(b"VP8X", vp8x) + chunk(b"ANIM", anim) + chunk(b"ANMF", frame)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def bmp_32bit(path):
    width, height = 8192, 8191
    pixels = width * height * 4
    header = b"BM" + struct.pack("<IHHI", 54 + pixels, 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 32, 0, pixels, 2835, 2835, 0, 0)
    row = bytes((x * 3 % 256, x % 256, (x // 32) % 256, 255)[i]
                for x in range(width) for i in range(4))
    with open(path, "wb") as out:
        out.write(header)
        for _ in range(height):
            out.write(row)


def bmp_8bit(path):
    width, height = 8000, 6000
    table = b"".join(bytes((i, 255 - i, (i * 7) % 256, 0)) for i in range(256))
    offset = 54 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + width * height, 0, 0, offset) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 8, 0, width * height, 2835, 2835, 256, 0)
    with open(path, "wb") as out:
        out.write(header + table)
        for y in range(height):
            out.write(bytes((x // 16 + y // 16) % 256 for x in range(width)))


def gif_screen(path):
    width, height = 16000, 15000
    with open(path, "wb") as out:
        out.write(b"GIF89a" + struct.pack("<HH", width, height) + bytes((0x80, 0, 0)))
        out.write(bytes((200, 30, 40, 255, 255, 255)))  # two colours
        out.write(b"," + struct.pack("<HHHH", 0, 0, 1, 1) + b"\0")
        out.write(bytes((2, 2, 0x44, 0x01, 0)) + b";")  # LZW: the first colour


def zeros(path):
    with open(path, "wb") as out:
        block = bytes(BLOCK)
        for _ in range(255):
            out.write(block)


def big_picture(size=(12000, 9000)):
    from PIL import Image

    small = Image.merge("RGB", (
        Image.effect_mandelbrot((1200, 900), (-2.2, -1.2, 1.0, 1.2), 60),
        Image.linear_gradient("L").resize((1200, 900)),
        Image.radial_gradient("L").resize((1200, 900)),
    ))
    return small.resize(size, Image.BICUBIC)


def main():
    case, path = sys.argv[1], sys.argv[2]
    if case == "webp-canvas":
        webp_canvas(path)
    elif case == "bmp-32bit":
        bmp_32bit(path)
    elif case == "bmp-8bit":
        bmp_8bit(path)
    elif case == "gif-screen":
        gif_screen(path)
    elif case == "zeros":
        zeros(path)
    elif case == "jpeg-big":
        big_picture().save(path, "JPEG", quality=90)
    elif case == "png-big":
        big_picture().save(path, "PNG", compress_level=6)
    elif case == "webp-big":
        big_picture((8000, 6000)).save(path, "WEBP", quality=80)
    else:
        sys.exit("unknown case " + case)


if __name__ == "__main__":
    main()
