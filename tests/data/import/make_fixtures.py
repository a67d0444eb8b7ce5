#!/usr/bin/python3
"""Writes the small pictures the decoder tests read, into this folder.

Run once by hand (needs python3-pil and ImageMagick's convert); the files are
kept with the sources, so the tests never run this. PNG, GIF and BMP files are
written byte by byte here, so that every header field is the one chosen;
JPEG and WebP come from PIL (libjpeg-turbo, libwebp) and convert.

Each picture is given as rows of letters, one letter a pixel; decode_test.cpp
holds the same rows and the colours the decoder must give for each letter.
"""
import io
import os
import struct
import subprocess
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# The colours of the letters, as stored in the files (before any alpha).
A = (200, 30, 40)
B = (20, 60, 220)
K = (0, 0, 0)
D = (250, 240, 100)

# 5 x 3, four colours; no two rows alike, and no row its own mirror.
P4 = ["ABKDA", "KDABB", "DAKKB"]
# 5 x 3, two colours, the same care taken.
P2 = ["ABAAB", "BBABA", "AABBB"]
# 16 x 8, four colours: enough rows and columns for every interlace pass.
def _p16():
    seed, rows = 2027, []
    for _ in range(8):
        row = ""
        for _ in range(16):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            row += "ABKD"[(seed >> 16) % 4]
        rows.append(row)
    return rows


P16 = _p16()
# 16 x 16 in 8 x 8 blocks of one colour, for the lossy coders.
BLOCKS = ["R" * 8 + "U" * 8] * 8 + ["Y" * 8 + "R" * 8] * 8
BLOCK_COLOURS = {"R": (200, 40, 40), "U": (40, 80, 200), "Y": (230, 210, 60)}


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# --- PNG ------------------------------------------------------------------

def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png(rows, colour_type, depth, samples, plte=None, trns=None, interlace=False):
    """samples maps a letter to its tuple of sample values."""
    width, height = len(rows[0]), len(rows)

    def pack(xs, y):
        values = [v for x in xs for v in samples[rows[y][x]]]
        if depth == 16:
            return b"".join(struct.pack(">H", v) for v in values)
        if depth == 8:
            return bytes(values)
        out, acc, bits = bytearray(), 0, 0
        for v in values:
            acc, bits = (acc << depth) | v, bits + depth
            if bits == 8:
                out.append(acc)
                acc, bits = 0, 0
        if bits:
            out.append(acc << (8 - bits))
        return bytes(out)

    raw = b""
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        for y in range(y0, height, dy):
            if len(xs):
                raw += b"\0" + pack(xs, y)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    if plte:
        data += png_chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns is not None:
        data += png_chunk(b"tRNS", trns)
    return data + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")


def make_png():
    rgb = {"A": A, "B": B, "K": K, "D": D}
    write("png_rgb8.png", png(P4, 2, 8, rgb))
    write("png_rgb16.png", png(P4, 2, 16, {k: tuple(v * 257 for v in c) for k, c in rgb.items()}))
    write("png_grey1.png", png(P2, 0, 1, {"A": (0,), "B": (1,)}))
    # grey and alpha: A opaque 100, B 50 at half alpha, K none at all, D 0 at a quarter
    write("png_grey_alpha8.png", png(P4, 4, 8, {"A": (100, 255), "B": (50, 128), "K": (200, 0),
                                                "D": (0, 64)}))
    write("png_palette4_trns.png",
          png(P4, 3, 4, {"A": (0,), "B": (1,), "K": (2,), "D": (3,)}, plte=[A, B, K, D],
              trns=bytes([255, 128, 0])))
    write("png_grey16_trns.png",
          png(P4, 0, 16, {"A": (100 * 257,), "B": (50 * 257,), "K": (200 * 257,), "D": (0,)},
              trns=struct.pack(">H", 200 * 257)))
    write("png_rgb8_trns.png", png(P4, 2, 8, rgb, trns=struct.pack(">HHH", *K)))
    rgba = {"A": A + (255,), "B": B + (128,), "K": K + (0,), "D": D + (64,)}
    write("png_rgba8_interlaced.png", png(P16, 6, 8, rgba, interlace=True))
    write("png_rgba8.png", png(P16, 6, 8, rgba))
    # A header that claims 30000 x 20000, and an empty IDAT after it.
    huge = (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 20000, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", b""))
    write("huge.png", huge)


# --- GIF ------------------------------------------------------------------

def lzw_uncompressed(indices, min_code_size):
    """Codes of min_code_size + 1 bits, a clear code before the table grows."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    run = (1 << min_code_size) - 2
    codes = []
    for i, v in enumerate(indices):
        if i % run == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    acc, bits, out = 0, 0, bytearray()
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    blocks = b""
    for i in range(0, len(out), 255):
        piece = out[i:i + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes([min_code_size]) + blocks + b"\0"


def colour_table(colours):
    size = 2
    while size < len(colours):
        size *= 2
    padded = list(colours) + [(0, 0, 0)] * (size - len(colours))
    return b"".join(bytes(c) for c in padded), size.bit_length() - 2


def gif_frame(rows, palette, left=0, top=0, local=False, interlace=False, transparent=None):
    width, height = len(rows[0]), len(rows)
    letters = "ABKD"
    order = list(range(height))
    if interlace:
        order = (list(range(0, height, 8)) + list(range(4, height, 8)) +
                 list(range(2, height, 4)) + list(range(1, height, 2)))
    indices = [letters.index(rows[y][x]) for y in order for x in range(width)]
    data = b""
    if transparent is not None:
        data += b"\x21\xf9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
    flags = 0
    table = b""
    if local:
        table, bits = colour_table(palette)
        flags |= 0x80 | bits
    if interlace:
        flags |= 0x40
    data += b"\x2c" + struct.pack("<HHHHB", left, top, width, height, flags) + table
    return data + lzw_uncompressed(indices, 2)


def gif(width, height, frames, palette=None):
    flags, table = 0, b""
    if palette:
        table, bits = colour_table(palette)
        flags = 0x80 | (bits << 4) | bits
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0) + table
    return head + b"".join(frames) + b"\x3b"


def make_gif():
    pal = [A, B, K, D]
    write("gif_basic.gif", gif(5, 3, [gif_frame(P4, pal)], pal))
    write("gif_interlaced.gif", gif(16, 8, [gif_frame(P16, pal, local=True, interlace=True)]))
    write("gif_transparent.gif", gif(5, 3, [gif_frame(P4, pal, transparent=2)], pal))
    # The first frame is 3 x 2 at (2, 1) on a 6 x 4 screen; the second fills
    # the screen with K and must not be seen.
    write("gif_animated.gif",
          gif(6, 4, [gif_frame(["ABK", "KDA"], pal, left=2, top=1),
                     gif_frame(["KKKKKK"] * 4, pal)], pal))
    # A first frame larger than its 2 x 2 screen: the picture is the frame's.
    write("gif_beyond_screen.gif", gif(2, 2, [gif_frame(P4, pal)], pal))
    data = bytearray(open(os.path.join(HERE, "gif_basic.gif"), "rb").read())
    data[6:10] = struct.pack("<HH", 30000, 20000)
    write("huge.gif", bytes(data))
    # Nothing to show: a 0 x 0 screen, and a 0 x 0 frame.
    write("gif_empty.gif", gif(0, 0, [b"\x2c" + struct.pack("<HHHHB", 0, 0, 0, 0, 0) +
                                      lzw_uncompressed([], 2)], pal))


# --- BMP ------------------------------------------------------------------

def bmp(rows, bpp, letter_value, palette=None, header=40, compression=0, masks=None,
        top_down=False):
    """letter_value maps a letter to a palette index (bpp <= 8), to the
    whole pixel value (16 and 32 with masks) or to (r, g, b[, a])."""
    width, height = len(rows[0]), len(rows)
    order = range(height) if top_down else range(height - 1, -1, -1)
    stride = (width * bpp + 31) // 32 * 4
    pixels = b""
    for y in order:
        row = bytearray()
        if bpp < 8:
            acc, bits = 0, 0
            for x in range(width):
                acc, bits = (acc << bpp) | letter_value[rows[y][x]], bits + bpp
                if bits == 8:
                    row.append(acc)
                    acc, bits = 0, 0
            if bits:
                row.append(acc << (8 - bits))
        else:
            for x in range(width):
                v = letter_value[rows[y][x]]
                if bpp == 8:
                    row.append(v)
                elif bpp == 16:
                    row += struct.pack("<H", v)
                elif bpp == 24:
                    row += bytes([v[2], v[1], v[0]])
                elif masks:
                    row += struct.pack("<I", v)
                else:
                    row += bytes([v[2], v[1], v[0], v[3] if len(v) > 3 else 0])
        pixels += bytes(row) + b"\0" * (stride - len(row))

    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bpp)
        table = b"".join(bytes([c[2], c[1], c[0]]) for c in palette or [])
    else:
        h = -height if top_down else height
        info = struct.pack("<IiiHHIIiiII", header, width, h, 1, bpp, compression, len(pixels),
                           2835, 2835, len(palette or []), 0)
        if header == 40 and compression == 3:
            info += struct.pack("<III", *masks[:3])
        elif header >= 108:
            m = masks or (0, 0, 0, 0)
            info += struct.pack("<IIII", *m) + b"BGRs" + b"\0" * 36 + b"\0" * 12
            if header == 124:
                info += struct.pack("<IIII", 4, 0, 0, 0)
        table = b"".join(bytes([c[2], c[1], c[0], 0]) for c in palette or [])
    offset = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + table + pixels


def rle_rows(rows, bpp, letter_value):
    """BI_RLE8 or BI_RLE4 data, bottom row first: runs of one index (two
    alike and more) coded as runs, three or more others in absolute mode,
    fewer as runs of one; each row ends with an end of line, the last with
    the end of the picture."""
    def pack(indices):  # absolute mode's pixels, padded to a 16-bit boundary
        if bpp == 8:
            data = bytes(indices)
        else:
            padded = indices + [0] * (len(indices) % 2)
            data = bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2))
        return data + b"\0" * (len(data) % 2)

    out = bytearray()
    for y in range(len(rows) - 1, -1, -1):
        values = [letter_value[c] for c in rows[y]]
        x = 0
        while x < len(values):
            run = 1
            while x + run < len(values) and values[x + run] == values[x]:
                run += 1
            if run >= 2:
                out += bytes([run, values[x] if bpp == 8 else values[x] * 17])
                x += run
                continue
            end = x + 1
            while end < len(values) and (end + 1 >= len(values) or values[end] != values[end + 1]):
                end += 1
            literal = values[x:end]
            if len(literal) >= 3:
                out += bytes([0, len(literal)]) + pack(literal)
            else:
                for v in literal:
                    out += bytes([1, v if bpp == 8 else v << 4])
            x = end
        out += b"\0\0"
    out[-1] = 1  # the last end of line becomes the end of the picture
    return bytes(out)


def rle_bmp(rows, bpp, letter_value, palette):
    data = rle_rows(rows, bpp, letter_value)
    plain = bytearray(bmp(rows, bpp, letter_value, palette=palette))
    offset = struct.unpack_from("<I", plain, 10)[0]
    out = plain[:offset] + data
    struct.pack_into("<I", out, 30, 1 if bpp == 8 else 2)
    struct.pack_into("<I", out, 34, len(data))
    struct.pack_into("<I", out, 2, len(out))
    return bytes(out)


def make_bmp():
    index = {"A": 0, "B": 1, "K": 2, "D": 3}
    pal = [A, B, K, D]
    write("bmp_1bit.bmp", bmp(P2, 1, {"A": 0, "B": 1}, palette=[A, B]))
    write("bmp_4bit.bmp", bmp(P4, 4, index, palette=pal + [(9, 9, 9)] * 12))
    write("bmp_8bit.bmp", bmp(P4, 8, index, palette=pal))
    # 5 bits a colour; the letters' 5-bit values are chosen apart from P4's.
    five = {"A": (25, 3, 5), "B": (2, 7, 27), "K": (0, 0, 0), "D": (31, 30, 12)}
    write("bmp_16bit_555.bmp",
          bmp(P4, 16, {k: (r << 10) | (g << 5) | b for k, (r, g, b) in five.items()}))
    write("bmp_16bit_565.bmp",
          bmp(P4, 16, {k: (r << 11) | ((2 * g) << 5) | b for k, (r, g, b) in five.items()},
              compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    rgb = {"A": A, "B": B, "K": K, "D": D}
    write("bmp_24bit.bmp", bmp(P4, 24, rgb))
    write("bmp_24bit_top_down.bmp", bmp(P4, 24, rgb, top_down=True))
    # 32 bits, no masks: the fourth byte is unused and zero, so opaque.
    write("bmp_32bit.bmp", bmp(P4, 32, rgb))
    # 32 bits with an alpha mask in a version 5 header.
    rgba = {"A": A + (255,), "B": B + (128,), "K": K + (0,), "D": D + (64,)}
    write("bmp_32bit_alpha.bmp",
          bmp(P4, 32, {k: (a << 24) | (r << 16) | (g << 8) | b for k, (r, g, b, a) in rgba.items()},
              header=124, compression=3, masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)))
    write("bmp_v4_24bit.bmp", bmp(P4, 24, rgb, header=108))
    write("bmp_os2_24bit.bmp", bmp(P4, 24, rgb, header=12))
    write("bmp_os2_8bit.bmp", bmp(P4, 8, index, palette=pal, header=12))
    write("bmp_os2_1bit.bmp", bmp(P2, 1, {"A": 0, "B": 1}, palette=[A, B], header=12))
    # Run-length coded, in 8 and in 4 bits: the uncompressed ones' pictures.
    write("bmp_rle8.bmp", rle_bmp(P4, 8, index, pal))
    write("bmp_rle4.bmp", rle_bmp(P4, 4, index, pal + [(9, 9, 9)] * 12))
    # A header of OS/2's second version (64 bytes).
    os2v2 = bytearray(bmp(P4, 24, rgb))
    os2v2 = os2v2[:14] + struct.pack("<I", 64) + os2v2[18:54] + b"\0" * 24 + os2v2[54:]
    struct.pack_into("<I", os2v2, 10, 14 + 64)
    write("bmp_os2v2.bmp", bytes(os2v2))
    data = bytearray(open(os.path.join(HERE, "bmp_24bit.bmp"), "rb").read())
    struct.pack_into("<ii", data, 18, 30000, 20000)
    write("huge.bmp", bytes(data))
    struct.pack_into("<ii", data, 18, 0, 3)
    write("bmp_empty.bmp", bytes(data))


# --- JPEG and WebP ----------------------------------------------------------

def letters_image(rows, colours, mode="RGB"):
    img = Image.new(mode, (len(rows[0]), len(rows)))
    img.putdata([colours[c] for row in rows for c in row])
    return img


def saved(img, fmt, **options):
    out = io.BytesIO()
    img.save(out, fmt, **options)
    return out.getvalue()


def make_jpeg():
    blocks = letters_image(BLOCKS, BLOCK_COLOURS)
    write("jpeg_rgb.jpg", saved(blocks, "JPEG", quality=95, subsampling=0))
    write("jpeg_progressive.jpg",
          saved(blocks, "JPEG", quality=95, subsampling=0, progressive=True))
    write("jpeg_420.jpg", saved(blocks, "JPEG", quality=95, subsampling=2))
    grey = letters_image(BLOCKS, {"R": 60, "U": 190, "Y": 120}, mode="L")
    write("jpeg_grey.jpg", saved(grey, "JPEG", quality=95))
    # CMYK with an Adobe marker (its samples stored inverted), by convert.
    cmyk_source = letters_image(BLOCKS, {"R": (200, 100, 50), "U": (30, 160, 220),
                                         "Y": (255, 255, 255)})
    cmyk = subprocess.run(["convert", "png:-", "-colorspace", "CMYK", "-quality", "95",
                           "-sampling-factor", "1x1", "jpg:-"],
                          input=saved(cmyk_source, "PNG"), capture_output=True, check=True).stdout
    write("jpeg_cmyk_adobe.jpg", cmyk)
    # CMYK without an Adobe marker. PIL stores the samples inverted, as the
    # marker it writes says; with that cut out, a reader takes the stored
    # samples for the inks themselves.
    inks = letters_image(BLOCKS, {"R": (205, 105, 5, 55), "U": (55, 155, 255, 127),
                                  "Y": (255, 255, 255, 255)}, mode="CMYK")
    adobe = saved(inks, "JPEG", quality=95)
    app14 = adobe.index(b"\xff\xee")
    length = struct.unpack_from(">H", adobe, app14 + 2)[0]
    write("jpeg_cmyk_plain.jpg", adobe[:app14] + adobe[app14 + 2 + length:])
    data = bytearray(open(os.path.join(HERE, "jpeg_rgb.jpg"), "rb").read())
    sof = data.index(b"\xff\xc0")
    struct.pack_into(">HH", data, sof + 5, 20000, 30000)
    write("huge.jpg", bytes(data))


def make_webp():
    p4 = {"A": A, "B": B, "K": K, "D": D}
    write("webp_lossless.webp", saved(letters_image(P4, p4), "WEBP", lossless=True))
    rgba = {"A": A + (255,), "B": B + (128,), "K": K + (0,), "D": D + (64,)}
    write("webp_lossless_alpha.webp",
          saved(letters_image(P4, rgba, mode="RGBA"), "WEBP", lossless=True, exact=True))
    write("webp_lossy.webp", saved(letters_image(BLOCKS, BLOCK_COLOURS), "WEBP", quality=95))
    first = letters_image(P4, p4)
    second = letters_image(["KKKKK"] * 3, p4)
    write("webp_animated.webp", saved(first, "WEBP", lossless=True, save_all=True,
                                      append_images=[second], duration=100, loop=0))
    # The lossy header's largest size, 16383 x 16383 (14 bits each).
    data = bytearray(open(os.path.join(HERE, "webp_lossy.webp"), "rb").read())
    vp8 = data.index(b"VP8 ")
    struct.pack_into("<HH", data, vp8 + 8 + 6, 16383, 16383)
    write("huge.webp", bytes(data))
    # An animation whose canvas (24 bits each way, less one) claims 30000 x 20000.
    data = bytearray(open(os.path.join(HERE, "webp_animated.webp"), "rb").read())
    vp8x = data.index(b"VP8X")
    data[vp8x + 12:vp8x + 18] = (30000 - 1).to_bytes(3, "little") + (20000 - 1).to_bytes(
        3, "little")
    write("huge_animated.webp", bytes(data))


if __name__ == "__main__":
    make_png()
    make_gif()
    make_bmp()
    make_jpeg()
    make_webp()
    print("16 x 8 rows:", P16)
