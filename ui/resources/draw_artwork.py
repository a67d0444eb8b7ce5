#!/usr/bin/python3
"""Draws the window's artwork into PNG files beside this script.

  folder-open.png      16 x 16   browse buttons: a yellow folder opened to the right
  pixloom-16/32/48.png            the application icon: a colour calculator picture
  pixloom-256.png      256 x 256 the same icon drawn large and smooth, for the
                                 desktop's icon theme (hicolor 256x256)
  logo.png             128 x 64  about page: a desktop window joined by a link cable
                                 to a colour calculator, 256 colours

The PNGs are committed; run this again only to change the artwork.
Needs python3-pil and the Liberation fonts (fonts-liberation2).
"""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
FONT_DIR = Path("/usr/share/fonts/truetype/liberation2")

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)
GREEN = (0, 128, 0, 255)
GREY = (128, 128, 128, 255)
SILVER = (192, 192, 192, 255)
DARK = (64, 64, 72, 255)
NAVY = (0, 0, 128, 255)
TEAL = (0, 128, 128, 255)


def from_rows(rows, colours):
    image = Image.new("RGBA", (len(rows[0]), len(rows)), CLEAR)
    for y, row in enumerate(rows):
        for x, key in enumerate(row):
            if key != ".":
                image.putpixel((x, y), colours[key])
    return image


def folder_open():
    # k outline, B back of the folder, F front flap, h highlight.
    rows = [
        "................",
        "................",
        "................",
        ".kkkk...........",
        "khhhhk..........",
        "khBBBBkkkkkkk...",
        "khBBBBBBBBBBk...",
        "khBBBBBBBBBBk...",
        "khBBkkkkkkkkkkkk",
        "khBkhhhhhhhhhhhk",
        "khkhFFFFFFFFFFk.",
        "kkhFFFFFFFFFFFk.",
        "kkFFFFFFFFFFFk..",
        "kkkkkkkkkkkkkk..",
        "................",
        "................",
    ]
    colours = {
        "k": (96, 64, 0, 255),
        "B": (224, 176, 32, 255),
        "F": (255, 224, 64, 255),
        "h": (255, 248, 176, 255),
    }
    return from_rows(rows, colours)


def calculator(draw, x, y, w, h, screen_h, key_rows, key_cols, key=3, outline=BLACK):
    """A colour calculator: dark body, a screen with a small colour picture,
    and a grid of keys."""
    draw.rounded_rectangle([x, y, x + w - 1, y + h - 1], radius=max(1, w // 8),
                           fill=DARK, outline=outline)
    sx0, sy0 = x + max(2, w // 8), y + max(2, w // 8)
    sx1, sy1 = x + w - 1 - max(2, w // 8), sy0 + screen_h - 1
    draw.rectangle([sx0, sy0, sx1, sy1], fill=(200, 220, 200, 255), outline=BLACK)
    # the picture on the screen: a red sun, a blue sea, a green hill
    iw, ih = sx1 - sx0 - 1, sy1 - sy0 - 1
    if iw >= 6 and ih >= 4:
        screen = Image.new("RGBA", (iw, ih), (200, 220, 200, 255))
        sd = ImageDraw.Draw(screen)
        sd.rectangle([0, ih * 2 // 3, iw - 1, ih - 1], fill=BLUE)
        sd.pieslice([iw // 3, ih // 3, iw + iw // 3, ih + ih], 180, 360, fill=GREEN)
        r = max(1, ih // 5)
        cx, cy = iw // 5, ih // 4
        sd.ellipse([cx - r, cy - r, cx + r, cy + r], fill=RED)
        draw._image.paste(screen, (sx0 + 1, sy0 + 1))
    else:
        draw.line([sx0 + 1, sy0 + 1, sx1 - 1, sy0 + 1], fill=RED)
        draw.line([sx0 + 1, sy1 - 1, sx1 - 1, sy1 - 1], fill=BLUE)
    # keys
    top = sy1 + max(2, w // 8)
    bottom = y + h - 1 - max(2, w // 8)
    left, right = sx0, sx1
    if key_rows and key_cols:
        pitch_x = (right - left + 1) / key_cols
        pitch_y = (bottom - top + 1) / key_rows
        for r_ in range(key_rows):
            for c in range(key_cols):
                kx = left + c * int(pitch_x)
                ky = top + r_ * int(pitch_y)
                colour = SILVER
                if r_ == 0 and c >= key_cols - 2:
                    colour = (64, 160, 255, 255)
                if r_ == key_rows - 1 and c == key_cols - 1:
                    colour = (255, 160, 32, 255)
                kw = max(1, min(key, int(pitch_x) - 1))
                kh = max(1, int(pitch_y) - 1)
                draw.rectangle([kx, ky, kx + kw - 1, ky + kh - 1], fill=colour)


def application_icon(size):
    image = Image.new("RGBA", (size, size), CLEAR)
    draw = ImageDraw.Draw(image)
    if size == 16:
        calculator(draw, 3, 0, 10, 16, 6, 3, 3, key=2)
    elif size == 32:
        calculator(draw, 6, 0, 20, 32, 11, 4, 4, key=3)
    else:
        calculator(draw, 9, 0, 30, 48, 16, 5, 4, key=5)
    return image


def large_application_icon(size=256, scale=4):
    """The application icon at a large size: the same calculator, drawn at
    `scale` times the size and reduced, so that its edges are smooth."""
    big = size * scale

    def box(x0, y0, x1, y1):  # coordinates on a 256 grid
        f = big / 256
        return [round(x0 * f), round(y0 * f), round(x1 * f) - 1, round(y1 * f) - 1]

    def px(n):
        return max(1, round(n * big / 256))

    image = Image.new("RGBA", (big, big), CLEAR)
    draw = ImageDraw.Draw(image)
    # the body, with a lighter rim along its top and left
    draw.rounded_rectangle(box(44, 2, 212, 254), radius=px(26), fill=BLACK)
    draw.rounded_rectangle(box(48, 6, 208, 250), radius=px(22), fill=(96, 96, 108, 255))
    draw.rounded_rectangle(box(52, 10, 208, 250), radius=px(20), fill=DARK)
    # the screen in its bezel
    draw.rounded_rectangle(box(62, 20, 194, 112), radius=px(8), fill=(36, 36, 44, 255))
    sx0, sy0, sx1, sy1 = box(70, 28, 186, 104)
    draw.rectangle([sx0, sy0, sx1, sy1], fill=BLACK)
    sx0, sy0, sx1, sy1 = sx0 + px(2), sy0 + px(2), sx1 - px(2), sy1 - px(2)
    iw, ih = sx1 - sx0 + 1, sy1 - sy0 + 1
    screen = Image.new("RGBA", (iw, ih), (200, 220, 200, 255))
    sd = ImageDraw.Draw(screen)
    # the picture on the screen: a red sun, a blue sea, a green hill
    sd.rectangle([0, ih * 2 // 3, iw - 1, ih - 1], fill=BLUE)
    sd.pieslice([iw // 3, ih // 3, iw + iw // 3, ih + ih], 180, 360, fill=GREEN)
    r = ih // 6
    cx, cy = iw // 5, ih // 4 + r // 3
    sd.ellipse([cx - r, cy - r, cx + r, cy + r], fill=RED)
    image.paste(screen, (sx0, sy0))
    # five rows of four keys, each with a shadow below it
    for row in range(5):
        for col in range(4):
            kx, ky = 66 + col * 32, 124 + row * 24
            colour = SILVER
            if row == 0 and col >= 2:
                colour = (64, 160, 255, 255)
            if row == 4 and col == 3:
                colour = (255, 160, 32, 255)
            shadow = tuple(c * 5 // 8 for c in colour[:3]) + (255,)
            draw.rounded_rectangle(box(kx, ky + 2, kx + 26, ky + 19), radius=px(4), fill=BLACK)
            draw.rounded_rectangle(box(kx + 1, ky + 1, kx + 25, ky + 18), radius=px(4),
                                   fill=shadow)
            draw.rounded_rectangle(box(kx + 1, ky, kx + 25, ky + 15), radius=px(4), fill=colour)
    return image.resize((size, size), Image.Resampling.LANCZOS)


def logo():
    image = Image.new("RGBA", (128, 64), CLEAR)
    draw = ImageDraw.Draw(image)

    # The desktop window: frame, title bar with its buttons, white client area.
    wx0, wy0, wx1, wy1 = 1, 4, 76, 50
    draw.rectangle([wx0, wy0, wx1, wy1], fill=SILVER, outline=BLACK)
    draw.line([wx0 + 1, wy0 + 1, wx1 - 1, wy0 + 1], fill=WHITE)
    draw.line([wx0 + 1, wy0 + 1, wx0 + 1, wy1 - 1], fill=WHITE)
    draw.rectangle([wx0 + 2, wy0 + 2, wx1 - 2, wy0 + 9], fill=NAVY)
    for i in range(3):
        bx = wx1 - 9 - i * 8
        draw.rectangle([bx, wy0 + 3, bx + 6, wy0 + 8], fill=SILVER, outline=BLACK)
    draw.rectangle([wx0 + 3, wy0 + 4, wx0 + 8, wy0 + 7], fill=(255, 224, 64, 255))
    draw.rectangle([wx0 + 3, wy0 + 12, wx1 - 3, wy1 - 3], fill=WHITE, outline=GREY)

    # The program's name in the window, in the calculator's colours.
    font = ImageFont.truetype(str(FONT_DIR / "LiberationSans-Bold.ttf"), 15)
    name = "Pixloom"
    colours = [RED, BLUE, GREEN, RED, BLUE, GREEN, RED]
    text_w = draw.textlength(name, font=font)
    x = (wx0 + wx1) / 2 - text_w / 2
    y = wy0 + 16
    for ch, colour in zip(name, colours):
        draw.text((x, y), ch, font=font, fill=colour)
        x += draw.textlength(ch, font=font)
    small = ImageFont.truetype(str(FONT_DIR / "LiberationSans-Regular.ttf"), 9)
    ink = (64, 64, 64, 255)
    mid = (wx0 + wx1) // 2
    draw.text((mid - 6 - draw.textlength(".bmp", font=small), wy0 + 32), ".bmp", font=small, fill=ink)
    draw.text((mid + 7, wy0 + 32), ".cat", font=small, fill=ink)
    ay = wy0 + 38
    draw.line([mid - 4, ay, mid + 4, ay], fill=ink)  # a double arrow between them
    draw.line([mid - 4, ay, mid - 2, ay - 2], fill=ink)
    draw.line([mid - 4, ay, mid - 2, ay + 2], fill=ink)
    draw.line([mid + 4, ay, mid + 2, ay - 2], fill=ink)
    draw.line([mid + 4, ay, mid + 2, ay + 2], fill=ink)

    # The calculator on the right.
    cx0, cy0, cw_, ch_ = 99, 8, 27, 55
    calculator(draw, cx0, cy0, cw_, ch_, 18, 6, 4, key=4)
    # its link port on top
    draw.rectangle([cx0 + 11, cy0 - 3, cx0 + 15, cy0], fill=GREY, outline=BLACK)

    # The link cable: from the window's side down, round and up into the port.
    cable = [(wx1 + 1, 30), (83, 30), (87, 27), (90, 19), (92, 11), (95, 6),
             (100, 3), (106, 2), (110, 3), (112, 5)]
    draw.line(cable, fill=BLACK, width=2, joint="curve")
    draw.rectangle([wx1 + 1, 28, wx1 + 3, 32], fill=GREY, outline=BLACK)  # plug at the window

    # 256 colours, the transparent ground kept as one palette entry.
    alpha = image.getchannel("A")
    rgb = Image.new("RGB", image.size, (255, 0, 255))
    rgb.paste(image, mask=alpha.point(lambda a: 255 if a >= 128 else 0))
    paletted = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    key = paletted.getpixel((0, 0)) if alpha.getpixel((0, 0)) < 128 else None
    if key is not None:
        paletted.info["transparency"] = key
    return paletted


def main():
    folder_open().save(HERE / "folder-open.png")
    for size in (16, 32, 48):
        application_icon(size).save(HERE / f"pixloom-{size}.png")
    large_application_icon().save(HERE / "pixloom-256.png")
    logo().save(HERE / "logo.png")


if __name__ == "__main__":
    main()
