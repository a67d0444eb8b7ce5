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
and these, which their libraries hold whole, at 6000 x 4000 (24 million
pixels) or at the size given after a colon, as in jpeg-progressive:10000x10000:
  jpeg-progressive  a progressive JPEG (quality 90, 4:2:0)
  png-interlaced    an interlaced PNG (8-bit RGB, Adam7)
  webp-lossless     a lossless WebP (PIL's fastest method); 8000 x 8000 unless given
  bmp-rle8          bmp-8bit's picture run-length coded (RLE8), in runs of 16;
                    8000 x 6000 unless given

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


def bmp_8bit_head(width, height, compression, size_data):
    """An 8-bit BMP's headers and its colour table of 256, for `size_data`
    bytes of pixels after them."""
    table = b"".join(bytes((i, 255 - i, (i * 7) % 256, 0)) for i in range(256))
    offset = 54 + len(table)
    return b"BM" + struct.pack("<IHHI", offset + size_data, 0, 0, offset) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 8, compression, size_data, 2835, 2835, 256,
        0) + table


def bmp_8bit(path):
    width, height = 8000, 6000
    with open(path, "wb") as out:
        out.write(bmp_8bit_head(width, height, 0, width * height))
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


def png_interlaced(path, size):
    """Adam7 by hand: PIL writes no interlaced PNG. Each pass's pixels are
    taken by an affine map with nearest neighbours, its rows unfiltered."""
    import zlib
    from PIL import Image

    picture = big_picture(size)
    width, height = size
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    packer = zlib.compressobj(6)
    data = []
    for x0, y0, dx, dy in passes:
        w, h = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if w <= 0 or h <= 0:
            continue
        part = picture.transform((w, h), Image.AFFINE, (dx, 0, x0, 0, dy, y0), Image.NEAREST)
        raw = part.tobytes()
        for y in range(h):
            data.append(packer.compress(b"\0" + raw[y * w * 3:(y + 1) * w * 3]))
    data.append(packer.flush())

    def png_chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 1)))
        out.write(png_chunk(b"IDAT", b"".join(data)))
        out.write(png_chunk(b"IEND", b""))


def bmp_rle8(path, size):
    width, height = size
    runs = (width + 15) // 16  # a row's runs, of 16 pixels but its last
    with open(path, "wb") as out:
        out.write(bmp_8bit_head(width, height, 1, height * (2 * runs + 2) + 2))
        for y in range(height):  # bottom row first, as bmp-8bit's
            row = bytearray()
            x = 0
            while x < width:
                run = min(16 - x % 16, width - x)
                row += bytes((run, (x // 16 + y // 16) % 256))
                x += run
            out.write(bytes(row) + b"\0\0")
        out.write(b"\0\1")


def main():
    case, path = sys.argv[1], sys.argv[2]
    size = None
    if ":" in case:
        case, given = case.split(":")
        size = tuple(int(n) for n in given.split("x"))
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
    elif case == "jpeg-progressive":
        big_picture(size or (6000, 4000)).save(path, "JPEG", quality=90, progressive=True)
    elif case == "png-interlaced":
        png_interlaced(path, size or (6000, 4000))
    elif case == "webp-lossless":
        big_picture(size or (8000, 8000)).save(path, "WEBP", lossless=True, method=0)
    elif case == "bmp-rle8":
        bmp_rle8(path, size or (8000, 6000))
    else:
        sys.exit("unknown case " + case)


if __name__ == "__main__":
    main()
