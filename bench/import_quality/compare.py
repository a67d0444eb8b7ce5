#!/usr/bin/python3
"""How good pixloom-cli import's four-colour reduction is, against the usual tools.

Each picture is fitted once to 128 x 64 (letterboxed on white, averaged in
linear light, by ImageMagick), and that same fitted picture is reduced to the
four colours by pixloom-cli import and by every tool variant found working
(ImageMagick, GraphicsMagick, ffmpeg, netpbm, libimagequant, Pillow). Each
result is measured against the fitted picture; see README.md beside this file.

  /usr/bin/python3 bench/import_quality/compare.py --cli build/cli/pixloom-cli \
      [--work DIR] [--reuse] [--json OUT.json] [--only NAME,...] [--sheet OUT.png]
      [--markdown OUT.md] [--quiet] [--jobs N]

--reuse keeps the fitted pictures and the tools' results already in --work
and runs only pixloom-cli again (and whatever is missing).
"""

import argparse
import concurrent.futures
import difflib
import functools
import json
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
from PIL import Image
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

W, H = 128, 64
PALETTE = np.array([[255, 255, 255], [255, 0, 0], [0, 0, 255], [0, 128, 0]], dtype=np.uint8)
PALETTE_HEX = ["ffffff", "ff0000", "0000ff", "008000"]

# Raise when the fitting or a tool's command changes, so that --reuse makes
# the pictures and the tools' results again.
TOOLS_STAMP = 1
# Raise when a measure changes, so that --reuse measures the tools' results
# again (they are kept in each picture's measured.json).
MEASURES_STAMP = 1

CONVERT = "/usr/bin/convert"  # ImageMagick 6 itself, not a wrapper earlier on PATH
GM = shutil.which("gm")
FFMPEG = shutil.which("ffmpeg")
PNMREMAP = shutil.which("pnmremap")
CC = shutil.which("cc")

MPL = "/usr/share/matplotlib/mpl-data/sample_data"
EMS = "/usr/share/emscripten/tests"
SKD = "/usr/lib/python3/dist-packages/skimage/data"

# ---------------------------------------------------------------------------
# The pictures: name, kind, how to make the source (a file, or ImageMagick
# arguments that write it), and for gradients the direction their lightness
# runs in ('x' along the columns, 'y' along the rows, 'r' out from the centre).
# Each source is a real picture from an installed Debian package, ImageMagick's
# built-ins, or this project's own screenshots; a few are drawn by ImageMagick
# (gradients, lettering, discs). Pictures of large lettering name the words
# they show (`text`), for tesseract. Pictures whose file is missing are skipped.
# ---------------------------------------------------------------------------


def _pic(name, kind, file=None, im=None, order=None, pkg=None, text=None):
  return {"name": name, "kind": kind, "file": file, "im": im, "order": order, "pkg": pkg,
          "text": text}


FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

PICTURES = [
    # faces
    _pic("hopper", "face", file=MPL + "/grace_hopper.jpg", pkg="python-matplotlib-data"),
    _pic("astronaut", "face", file=SKD + "/astronaut.png", pkg="python3-skimage"),
    _pic("chelsea", "face (cat)", file=SKD + "/chelsea.png", pkg="python3-skimage"),
    _pic("wizard", "face (drawn)", im=["wizard:"], pkg="imagemagick"),
    # the astronaut's head and shoulders, and the cat smaller on a grey ground
    # (the cat-face detector finds the cat at neither size of the whole picture)
    _pic("astronaut_face", "face", im=[SKD + "/astronaut.png", "-crop", "400x200+20+10",
                                       "+repage"], pkg="python3-skimage"),
    _pic("chelsea_far", "face (cat)",
         im=[SKD + "/chelsea.png", "-gravity", "center", "-background", "#d0d0d0", "-extent",
             "900x450"], pkg="python3-skimage"),
    # photographs and renderings
    _pic("rose", "photo", im=["rose:"], pkg="imagemagick"),
    _pic("coffee", "photo", file=SKD + "/coffee.png", pkg="python3-skimage"),
    _pic("camera", "photo (grey)", file=SKD + "/camera.png", pkg="python3-skimage"),
    _pic("motorcycle", "photo", file=SKD + "/motorcycle_left.png", pkg="python3-skimage"),
    _pic("coins", "photo (grey)", file=SKD + "/coins.png", pkg="python3-skimage"),
    _pic("hubble", "photo (dark)", file=SKD + "/hubble_deep_field.jpg", pkg="python3-skimage"),
    _pic("retina", "photo", file=SKD + "/retina.jpg", pkg="python3-skimage"),
    _pic("rocket", "landscape", file=SKD + "/rocket.jpg", pkg="python3-skimage"),
    _pic("game", "landscape (3D)", file=EMS + "/screenshot.jpg", pkg="emscripten"),
    _pic("granite", "texture", im=["granite:"], pkg="imagemagick"),
    _pic("gift", "render", file=MPL + "/Minduka_Present_Blue_Pack.png",
         pkg="python-matplotlib-data"),
    # text
    _pic("text", "handwriting", file=SKD + "/text.png", pkg="python3-skimage"),
    _pic("page", "text (scanned)", file=SKD + "/page.png", pkg="python3-skimage"),
    _pic("paper", "text (page)", file=EMS + "/poppler/ref.ppm", pkg="emscripten"),
    _pic("hello", "text", file=EMS + "/sdl2_ttf.png", pkg="emscripten"),
    _pic("lettering", "text",
         im=["-size", "512x256", "xc:white", "-font", FONT, "-pointsize", "64", "-fill", "black",
             "-annotate", "+20+100", "Pixloom", "-fill", "#c02020", "-font", FONT_SERIF,
             "-pointsize", "44", "-annotate", "+24+190", "four colours"], pkg="fonts-dejavu-core",
         text="Pixloom four colours"),
    _pic("big_bw", "text (large)",
         im=["-size", "512x256", "xc:white", "-font", FONT, "-pointsize", "112", "-gravity",
             "center", "-fill", "black", "-annotate", "+0+0", "Pixloom"], pkg="fonts-dejavu-core",
         text="Pixloom"),
    _pic("big_yn", "text (large, colour)",
         im=["-size", "512x256", "xc:#203080", "-font", FONT, "-pointsize", "112", "-gravity",
             "center", "-fill", "#f0d020", "-annotate", "+0+0", "Pixloom"], pkg="fonts-dejavu-core",
         text="Pixloom"),
    _pic("big_two", "text (large, colour)",
         im=["-size", "512x256", "xc:#a0c8f0", "-font", FONT, "-gravity", "center", "-pointsize",
             "110", "-fill", "#d04010", "-annotate", "+0-50", "Pixloom", "-pointsize", "80",
             "-fill", "#206020", "-annotate", "+0+70", "128x64"], pkg="fonts-dejavu-core",
         text="Pixloom 128x64"),
    _pic("taiku", "calligraphy", file="/usr/share/tcltk/tk8.6/images/tai-ku.gif", pkg="libtk8.6"),
    # line art
    _pic("horse", "silhouette", file=SKD + "/horse.png", pkg="python3-skimage"),
    _pic("xslt", "line art", file="/usr/share/doc/libxslt1-dev/html/processing.gif",
         pkg="libxslt1-dev"),
    _pic("gnupg", "line art", file="/usr/share/info/gnupg-module-overview.png", pkg="gnupg"),
    _pic("plot", "line art",
         file="/usr/share/doc/nodejs/contributing/doc_img/scatter-plot.png", pkg="nodejs"),
    # logos
    _pic("debian", "logo", file="/usr/share/pixmaps/debian-logo.png", pkg="debconf"),
    _pic("chromium", "logo", file="/usr/share/icons/hicolor/256x256/apps/chromium.png",
         pkg="chromium"),
    _pic("tcltk", "logo", file="/usr/share/tcltk/tk8.6/images/logoLarge.gif", pkg="libtk8.6"),
    _pic("mpl_logo", "logo", file=MPL + "/logo2.png", pkg="python-matplotlib-data"),
    _pic("sk_logo", "logo", file=SKD + "/logo.png", pkg="python3-skimage"),
    _pic("im_logo", "logo", im=["logo:"], pkg="imagemagick"),
    _pic("qt", "logo", file="/usr/share/qt6/doc/global/template/style/theqtcompany.png",
         pkg="qt6-base-dev"),
    # flat colour fields
    _pic("gears", "flat fields", file=EMS + "/gears.png", pkg="emscripten"),
    _pic("shapes", "flat fields", file=EMS + "/sdl2_gfx.png", pkg="emscripten"),
    _pic("netscape", "flat fields", im=["netscape:"], pkg="imagemagick"),
    _pic("discs", "flat fields",
         im=["-size", "256x128", "xc:#d8d8d8", "-fill", "#f0d020", "-draw", "circle 50,64 50,20",
             "-fill", "#8a2be2", "-draw", "circle 128,64 128,22", "-fill", "#404040",
             "-draw", "circle 206,64 206,20", "-fill", "#ff9090", "-draw",
             "rectangle 0,0 40,20"], pkg="imagemagick"),
    # gradients
    _pic("colorwheel", "gradient (hues)", file=SKD + "/color.png", pkg="python3-skimage"),
    _pic("grad_yn", "gradient", im=["-size", "256x128", "gradient:yellow-navy"], order="y",
         pkg="imagemagick"),
    _pic("grad_wb", "gradient",
         im=["-size", "128x256", "gradient:white-black", "-rotate", "-90"], order="x",
         pkg="imagemagick"),
    _pic("grad_sky", "gradient", im=["-size", "256x128", "gradient:#4a90d9-#f4f8ff"], order="y",
         pkg="imagemagick"),
    _pic("grad_radial", "gradient", im=["-size", "256x128", "radial-gradient:white-#2050a0"],
         order="r", pkg="imagemagick"),
    # screenshots
    _pic("win_picture", "screenshot", file=ROOT + "/docs/screenshots/picture-page.png"),
    _pic("win_bitmap", "screenshot", file=ROOT + "/docs/screenshots/bitmap-page.png"),
    _pic("win_setup", "screenshot", file=ROOT + "/docs/screenshots/setup-page.png"),
    _pic("win_about", "screenshot", file=ROOT + "/docs/screenshots/about-page.png"),
    _pic("kcachegrind", "screenshot",
         file="/usr/share/doc/valgrind/html/images/kcachegrind_xtree.png", pkg="valgrind"),
]

# ---------------------------------------------------------------------------
# Running things
# ---------------------------------------------------------------------------


# One thread each: the tools share a small machine, and a tool's result must
# not depend on how many threads it got.
ENV = dict(os.environ, MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")


def run(cmd, **kw):
  r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV, **kw)
  if r.returncode != 0:
    raise RuntimeError("%s: exit %d: %s" % (" ".join(cmd), r.returncode,
                                            r.stderr.decode(errors="replace").strip()[:300]))
  return r


def make_fitted(pic, source, fitted):
  """Writes the source (its first frame, transparency flattened on white) and
  the picture fitted to 128 x 64 in linear light, letterboxed on white."""
  src = [pic["file"] + "[0]"] if pic["file"] else pic["im"]
  run([CONVERT] + src + ["-background", "white", "-alpha", "remove", "-alpha", "off",
                         "-write", "PNG24:" + source,
                         "-colorspace", "RGB", "-resize", "%dx%d" % (W, H), "-colorspace", "sRGB",
                         "-background", "white", "-gravity", "center", "-extent", "%dx%d" % (W, H),
                         "PNG24:" + fitted])


def load_rgb(path):
  im = Image.open(path)
  im = im.convert("RGB")
  a = np.asarray(im, dtype=np.uint8)
  if a.shape != (H, W, 3):
    raise RuntimeError("%s is %dx%d, not %dx%d" % (path, a.shape[1], a.shape[0], W, H))
  return a


def snap(rgb):
  """Maps each pixel to the nearest palette entry (by RGB distance); returns
  the snapped picture and the number of pixels that were not exactly one."""
  d = ((rgb[:, :, None, :].astype(np.int32) - PALETTE[None, None].astype(np.int32)) ** 2).sum(-1)
  idx = d.argmin(-1)
  off = int((d.min(-1) > 0).sum())
  return PALETTE[idx], off


class Tools:
  """Every tool variant, in families that one run of the tool serves.

  variants: the names, in table order. make(fitted, outs) writes, for each
  variant name in `outs` (name -> PNG path), that variant's result; a family
  that fails leaves its outputs missing and records why."""

  IM = [("im-fs", "FloydSteinberg", False), ("im-fs-lin", "FloydSteinberg", True),
        ("im-riem", "Riemersma", False), ("im-riem-lin", "Riemersma", True),
        ("im-none", None, False), ("im-none-lin", None, True)]
  GM = [("gm-dith", True), ("gm-none", False)]
  FF = [("ff-fs", "floyd_steinberg"), ("ff-s2", "sierra2"), ("ff-s24a", "sierra2_4a"),
        ("ff-heck", "heckbert"), ("ff-bayer0", "bayer:bayer_scale=0"),
        ("ff-bayer1", "bayer:bayer_scale=1"), ("ff-bayer2", "bayer:bayer_scale=2"),
        ("ff-bayer3", "bayer:bayer_scale=3"), ("ff-none", "none")]
  PNM = [("pnm-fs", "-fs"), ("pnm-none", "-nofs")]
  LIQ = [("liq-1", "1.0"), ("liq-0", "0")]
  PIL = [("pil-fs", True), ("pil-none", False)]

  def __init__(self, work):
    self.work = work
    w = work
    self.pal = os.path.join(w, "palette.png")
    run([CONVERT, "-size", "1x1"] + ["xc:#" + h for h in PALETTE_HEX] + ["+append",
                                                                          "PNG24:" + self.pal])
    # ffmpeg's palette: a 16 x 16 picture, the four colours repeated.
    self.pal16 = os.path.join(w, "palette16.png")
    Image.fromarray(np.tile(PALETTE, (64, 1)).reshape(16, 16, 3)).save(self.pal16)
    self.palppm = os.path.join(w, "palette.ppm")
    Image.fromarray(PALETTE.reshape(1, 4, 3)).save(self.palppm)
    self.liq = self._build_liq()
    self.families = [("im", [n for n, _, _ in self.IM], self._im)]
    if GM:
      self.families.append(("gm", [n for n, _ in self.GM], self._gm))
    if FFMPEG:
      self.families.append(("ff", [n for n, _ in self.FF], self._ff))
    if PNMREMAP:
      self.families.append(("pnm", [n for n, _ in self.PNM], self._pnm))
    if self.liq:
      self.families.append(("liq", [n for n, _ in self.LIQ], self._liq))
    self.families.append(("pil", [n for n, _ in self.PIL], self._pil))
    self.variants = [n for _, names, _ in self.families for n in names]

  def make(self, fitted, outs, failed, skip=()):
    for fam, names, f in self.families:
      want = {n: outs[n] for n in names if n in outs}
      if not want or fam in skip:
        continue
      try:
        f(fitted, want)
      except RuntimeError as e:
        failed.setdefault(fam, []).append(str(e))
        for p in want.values():
          if os.path.exists(p):
            os.remove(p)

  def _build_liq(self):
    if not CC:
      return None
    exe = os.path.join(self.work, "liq_remap")
    src = os.path.join(HERE, "liq_remap.c")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
      try:
        run([CC, "-O2", "-o", exe, src, "-limagequant"])
      except RuntimeError as e:
        print("compare: libimagequant left out: %s" % e, file=sys.stderr)
        return None
    return exe

  def _im(self, fitted, outs):
    # One run for all six: the linear ones work on the picture and the
    # palette both converted to linear RGB, and convert the result back.
    cmd = [CONVERT, fitted, "(", self.pal, "-colorspace", "RGB", "-write", "mpr:linpal", "+delete",
           ")"]
    for name, dither, linear in self.IM:
      if name not in outs:
        continue
      d = ["-dither", dither] if dither else ["+dither"]
      if linear:
        cmd += ["(", "+clone", "-colorspace", "RGB"] + d + ["-remap", "mpr:linpal", "-colorspace",
                                                            "sRGB"]
      else:
        cmd += ["(", "+clone"] + d + ["-remap", self.pal]
      cmd += ["-write", "PNG24:" + outs[name], "+delete", ")"]
    run(cmd + ["null:"])

  def _gm(self, fitted, outs):
    for name, dither in self.GM:
      if name in outs:
        run([GM, "convert", fitted] + ([] if dither else ["+dither"]) +
            ["-map", self.pal, "PNG24:" + outs[name]])

  def _ff(self, fitted, outs):
    self.make_ff_batch([(fitted, outs)], {})

  def make_ff_batch(self, jobs, failed):
    """All of ffmpeg's variants for many pictures in one run: the fitted
    pictures are the frames of one sequence, each frame remapped on its own
    (the results are those of one run per picture, pixel for pixel)."""
    if not FFMPEG or not jobs:
      return
    d = os.path.join(self.work, "ffmpeg-batch")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for i, (fitted, _) in enumerate(jobs):
      os.symlink(fitted, os.path.join(d, "in-%05d.png" % (i + 1)))
    k = len(self.FF)
    graph = ["[0:v]split=%d%s" % (k, "".join("[i%d]" % i for i in range(k))),
             "[1:v]split=%d%s" % (k, "".join("[p%d]" % i for i in range(k)))]
    graph += ["[i%d][p%d]paletteuse=dither=%s[o%d]" % (i, i, dd, i)
              for i, (_, dd) in enumerate(self.FF)]
    cmd = [FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "image2", "-i",
           os.path.join(d, "in-%05d.png"), "-i", self.pal16, "-filter_complex", ";".join(graph)]
    for i, (n, _) in enumerate(self.FF):
      cmd += ["-map", "[o%d]" % i, "-f", "image2", os.path.join(d, n + "-%05d.png")]
    try:
      run(cmd)
    except RuntimeError as e:
      failed.setdefault("ff", []).append(str(e))
      return
    for i, (_, outs) in enumerate(jobs):
      for n, _ in self.FF:
        got = os.path.join(d, "%s-%05d.png" % (n, i + 1))
        if n in outs and os.path.exists(got):
          os.replace(got, outs[n])
    shutil.rmtree(d, ignore_errors=True)

  def _pnm(self, fitted, outs):
    ppm = os.path.join(os.path.dirname(next(iter(outs.values()))), "in.ppm")
    Image.open(fitted).convert("RGB").save(ppm)
    for name, opt in self.PNM:
      if name in outs:
        # -fs starts from random errors; a fixed seed makes the result repeatable.
        r = run([PNMREMAP, opt, "-randomseed=1", "-mapfile=" + self.palppm, ppm])
        with open(outs[name] + ".ppm", "wb") as fh:
          fh.write(r.stdout)
        Image.open(outs[name] + ".ppm").convert("RGB").save(outs[name])
        os.remove(outs[name] + ".ppm")
    os.remove(ppm)

  def _liq(self, fitted, outs):
    ppm = os.path.join(os.path.dirname(next(iter(outs.values()))), "in.ppm")
    Image.open(fitted).convert("RGB").save(ppm)
    for name, level in self.LIQ:
      if name in outs:
        run([self.liq, level, ppm, outs[name] + ".ppm"] + PALETTE_HEX)
        Image.open(outs[name] + ".ppm").convert("RGB").save(outs[name])
        os.remove(outs[name] + ".ppm")
    os.remove(ppm)

  def _pil(self, fitted, outs):
    p = Image.new("P", (1, 1))
    # All 256 entries are the four colours again, so that no other (black) can be chosen.
    p.putpalette(np.tile(PALETTE, (64, 1)).flatten().tolist())
    for name, fs in self.PIL:
      if name in outs:
        dither = Image.Dither.FLOYDSTEINBERG if fs else Image.Dither.NONE
        img = Image.open(fitted).convert("RGB")
        img.quantize(palette=p, dither=dither).convert("RGB").save(outs[name])


# ---------------------------------------------------------------------------
# Colour science (sRGB, D65, CIELAB), SSIM and CIEDE2000 as scikit-image does them
# ---------------------------------------------------------------------------


def srgb_to_linear(rgb8):
  c = rgb8.astype(np.float64) / 255.0
  return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


M_RGB_XYZ = np.array([[0.412453, 0.357580, 0.180423],
                      [0.212671, 0.715160, 0.072169],
                      [0.019334, 0.119193, 0.950227]])
WHITE_D65 = np.array([0.95047, 1.0, 1.08883])


def linear_to_lab(lin):
  return xyz_to_lab(lin @ M_RGB_XYZ.T)


def xyz_to_lab(xyz):
  xyz = xyz / WHITE_D65
  f = np.where(xyz > 0.008856, np.cbrt(xyz), 7.787 * xyz + 16.0 / 116.0)
  L = 116.0 * f[..., 1] - 16.0
  a = 500.0 * (f[..., 0] - f[..., 1])
  b = 200.0 * (f[..., 1] - f[..., 2])
  return np.stack([L, a, b], axis=-1)


# S-CIELAB (Zhang and Wandell): the picture in three opponent channels, each
# blurred as the eye blurs it at a given number of samples (pixels) per
# degree of visual angle, then back to XYZ and CIELAB. Lightness (O1), red-green
# (O2), blue-yellow (O3): each a weighted sum of Gaussians, (spread in degrees,
# weight); a spread is the Gaussian's full width at half maximum.
M_XYZ_OPP = np.array([[0.279, 0.72, -0.107],
                      [-0.449, 0.29, 0.077],
                      [0.086, -0.59, 0.501]])
M_OPP_XYZ = np.linalg.inv(M_XYZ_OPP)
SC_FILTERS = (((0.05, 1.00327), (0.225, 0.114416), (7.0, -0.117686)),
              ((0.0685, 0.616725), (0.826, 0.383275)),
              ((0.0920, 0.567885), (0.6451, 0.432115)))
SC_SPD = (15, 30, 60)
# The check of the filters: a 128 x 128 one-pixel black-and-white
# checkerboard against a uniform grey of its mean in linear light.
SC_CHECK = {15: 59.0, 30: 2.8, 60: 0.18}


@functools.lru_cache(maxsize=None)
def _gauss_rows(n, fwhm):
  """The n x n matrix that blurs a column of n pixels with a Gaussian of this
  full width at half maximum (in pixels), cut at 4 sigma and summing to 1,
  the edge pixels repeated beyond the picture."""
  sigma = fwhm / (2.0 * math.sqrt(2.0 * math.log(2.0)))
  r = max(1, int(math.ceil(4.0 * sigma)))
  x = np.arange(-r, r + 1)
  g = np.exp(-x * x / (2.0 * sigma * sigma))
  g /= g.sum()
  return ndimage.convolve1d(np.eye(n), g, axis=0, mode="nearest")


def scielab_lab(lin, spd):
  """The S-CIELAB picture (CIELAB, D65) of a picture in linear sRGB seen at
  `spd` pixels per degree."""
  h, w = lin.shape[:2]
  opp = lin @ (M_XYZ_OPP @ M_RGB_XYZ).T
  out = np.empty_like(opp)
  for c, parts in enumerate(SC_FILTERS):
    acc = np.zeros((h, w))
    for spread, weight in parts:
      acc += weight * (_gauss_rows(h, spread * spd) @ opp[..., c] @ _gauss_rows(w, spread * spd).T)
    out[..., c] = acc / sum(wt for _, wt in parts)
  return xyz_to_lab(out @ M_OPP_XYZ.T)


def scielab_self_test():
  """The S-CIELAB of the checkerboard against its mean grey, per samples per
  degree, and whether each is within 3 % of the expected figure."""
  n = 128
  board = np.broadcast_to((np.indices((n, n)).sum(0) % 2).astype(np.float64)[..., None],
                          (n, n, 3))
  grey = np.full((n, n, 3), 0.5)
  got = {}
  for spd in SC_SPD:
    d = scielab_lab(board, spd) - scielab_lab(grey, spd)
    got[spd] = float(np.sqrt((d * d).sum(-1)).mean())
  ok = all(abs(got[s] - SC_CHECK[s]) <= 0.03 * SC_CHECK[s] for s in SC_SPD)
  return got, ok


def blur(lin, sigma):
  if sigma == 0:
    return lin
  return np.stack([ndimage.gaussian_filter(lin[..., c], sigma, mode="nearest", truncate=3.0)
                   for c in range(3)], axis=-1)


def ciede2000(lab1, lab2):
  L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
  L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
  cbar = 0.5 * (np.hypot(a1, b1) + np.hypot(a2, b2))
  c7 = cbar ** 7
  g = 0.5 * (1 - np.sqrt(c7 / (c7 + 25.0 ** 7)))
  a1p, a2p = a1 * (1 + g), a2 * (1 + g)
  C1, C2 = np.hypot(a1p, b1), np.hypot(a2p, b2)
  h1 = np.arctan2(b1, a1p) % (2 * np.pi)
  h2 = np.arctan2(b2, a2p) % (2 * np.pi)
  dL = L2 - L1
  dC = C2 - C1
  h_diff = h2 - h1
  h_sum = h1 + h2
  CC_ = C1 * C2
  dH = h_diff.copy()
  dH[h_diff > np.pi] -= 2 * np.pi
  dH[h_diff < -np.pi] += 2 * np.pi
  dH[CC_ == 0.0] = 0.0
  dH_term = 2 * np.sqrt(CC_) * np.sin(dH / 2)
  Hbar = h_sum.copy()
  mask = np.logical_and(CC_ != 0.0, np.abs(h_diff) > np.pi)
  Hbar[mask * (h_sum < 2 * np.pi)] += 2 * np.pi
  Hbar[mask * (h_sum >= 2 * np.pi)] -= 2 * np.pi
  Hbar[CC_ == 0.0] *= 2
  Hbar *= 0.5
  T = (1 - 0.17 * np.cos(Hbar - np.deg2rad(30)) + 0.24 * np.cos(2 * Hbar)
       + 0.32 * np.cos(3 * Hbar + np.deg2rad(6)) - 0.20 * np.cos(4 * Hbar - np.deg2rad(63)))
  Lbar = 0.5 * (L1 + L2)
  Cbar = 0.5 * (C1 + C2)
  SL = 1 + 0.015 * (Lbar - 50) ** 2 / np.sqrt(20 + (Lbar - 50) ** 2)
  SC = 1 + 0.045 * Cbar
  SH = 1 + 0.015 * Cbar * T
  c7 = Cbar ** 7
  Rc = 2 * np.sqrt(c7 / (c7 + 25.0 ** 7))
  dtheta = np.deg2rad(30) * np.exp(-((np.rad2deg(Hbar) - 275) / 25) ** 2)
  RT = -np.sin(2 * dtheta) * Rc
  l_term, c_term, h_term = dL / SL, dC / SC, dH_term / SH
  return np.sqrt(l_term ** 2 + c_term ** 2 + h_term ** 2 + RT * c_term * h_term)


try:  # the reference implementation where installed; ours above is its formula
  from skimage.color import deltaE_ciede2000 as _sk_de2000
  from skimage.metrics import structural_similarity as _sk_ssim
except ImportError:
  _sk_de2000 = None
  _sk_ssim = None


def ssim(x, y, data_range=100.0, sigma=1.5):
  """Mean SSIM as skimage's structural_similarity(gaussian_weights=True,
  sigma=1.5, use_sample_covariance=False, data_range=...) computes it."""
  if _sk_ssim is not None:
    return float(_sk_ssim(x, y, data_range=data_range, gaussian_weights=True, sigma=sigma,
                          use_sample_covariance=False))
  truncate = 3.5
  win = 2 * int(truncate * sigma + 0.5) + 1
  g = lambda z: ndimage.gaussian_filter(z, sigma, mode="reflect", truncate=truncate)
  x = x.astype(np.float64)
  y = y.astype(np.float64)
  ux, uy = g(x), g(y)
  vx = g(x * x) - ux * ux
  vy = g(y * y) - uy * uy
  vxy = g(x * y) - ux * uy
  c1 = (0.01 * data_range) ** 2
  c2 = (0.03 * data_range) ** 2
  s = ((2 * ux * uy + c1) * (2 * vxy + c2)) / ((ux * ux + uy * uy + c1) * (vx + vy + c2))
  pad = (win - 1) // 2
  return float(s[pad:-pad, pad:-pad].mean())


def de2000(lab1, lab2):
  if _sk_de2000 is not None:
    return _sk_de2000(lab1, lab2)
  return ciede2000(lab1, lab2)


# ---------------------------------------------------------------------------
# An independent eye: OpenCV's face and cat-face detectors and tesseract, each
# on the picture enlarged and blurred as the eye blurs it
# ---------------------------------------------------------------------------

EYE_SCALE = 4  # each pixel 4 x 4, then blurred in linear light at sigma 1 pixel
CASCADES = {"face": "haarcascade_frontalface_default.xml",
            "cat": "haarcascade_frontalcatface_extended.xml"}
CASCADE_DIR = "/usr/share/opencv4/haarcascades"
TESSERACT = shutil.which("tesseract")

try:
  import cv2
  cv2.setNumThreads(1)
except ImportError:
  cv2 = None

_local = threading.local()


def linear_to_srgb8(lin):
  c = np.clip(lin, 0.0, 1.0)
  s = np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)
  return np.rint(s * 255.0).astype(np.uint8)


def eye_grey(rgb):
  """The picture as the eye sees it, enlarged: each pixel EYE_SCALE times in
  each direction, blurred in linear light at sigma 1 pixel of the picture,
  in grey (luma of the sRGB)."""
  big = rgb.repeat(EYE_SCALE, 0).repeat(EYE_SCALE, 1)
  seen = linear_to_srgb8(blur(srgb_to_linear(big), EYE_SCALE))
  return np.rint(seen.astype(np.float64) @ [0.299, 0.587, 0.114]).astype(np.uint8)


def detection(grey, which):
  """The best weight of a detection by OpenCV's cascade (levelWeights: how
  far past its last stage's threshold it is), 0 where it finds none (or none
  with a positive weight)."""
  cascades = getattr(_local, "cascades", None)
  if cascades is None:  # one of each per thread: a classifier is not shared
    cascades = _local.cascades = {k: cv2.CascadeClassifier(os.path.join(CASCADE_DIR, f))
                                  for k, f in CASCADES.items()}
  # At least 6 neighbouring windows and 20 pixels of the picture wide: the
  # dither's grain makes small faces everywhere with fewer.
  size = 20 * EYE_SCALE
  _, _, weights = cascades[which].detectMultiScale3(grey, scaleFactor=1.05, minNeighbors=6,
                                                    minSize=(size, size),
                                                    outputRejectLevels=True)
  return max([0.0] + [float(w) for w in np.ravel(weights)])


def normalise_text(t):
  return " ".join(re.sub(r"[^a-z0-9]+", " ", t.lower()).split())


def read_text(grey, scratch):
  """tesseract's reading of the picture (as one block, the picture's edge
  repeated a little beyond it, as it reads poorly right at an edge)."""
  Image.fromarray(np.pad(grey, 24, mode="edge")).save(scratch)
  r = subprocess.run([TESSERACT, scratch, "-", "--psm", "6"], stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE, env=dict(ENV, OMP_THREAD_LIMIT="1"))
  os.remove(scratch)
  return r.stdout.decode(errors="replace")


def eye_measure(rgb, pic, scratch):
  """face, cat: the detectors' best weights; ocr: how like the known words
  tesseract's reading is (difflib's ratio of the normalised texts), on
  pictures of lettering. Higher is better for all three."""
  out = {"face": None, "cat": None, "ocr": None, "ocr_text": None}
  grey = eye_grey(rgb)
  if cv2 is not None:
    for k in CASCADES:
      out[k] = detection(grey, k)
  if pic.get("text") and TESSERACT:
    got = read_text(grey, scratch)
    out["ocr_text"] = got.strip()
    out["ocr"] = difflib.SequenceMatcher(None, normalise_text(got),
                                         normalise_text(pic["text"])).ratio()
  return out


# ---------------------------------------------------------------------------
# The measures
# ---------------------------------------------------------------------------

# name, header, format, epsilon added to both sides of a ratio (so that a
# zero, as a perfectly calm field gives, neither divides nor dominates)
MEASURES = [
    ("de_0.7", "dE.7", "%5.2f", 0.01),
    ("de_1", "dE1", "%5.2f", 0.01),
    ("de_1.5", "dE1.5", "%5.2f", 0.01),
    ("de00_1", "DE00", "%5.2f", 0.01),
    ("sc_15", "sc15", "%5.2f", 0.01),
    ("sc_30", "sc30", "%5.2f", 0.01),
    ("sc_60", "sc60", "%5.2f", 0.01),
    ("dssim_1", "1-SSb", "%5.3f", 0.001),
    ("dssim_0", "1-SS", "%5.3f", 0.001),
    ("light", "light", "%5.1f", 0.1),
    ("light10", "lt>10", "%5.1f", 0.1),
    ("face", "face", "%5.2f", 0.1),
    ("cat", "cat", "%5.2f", 0.1),
    ("ocr", "ocr", "%5.2f", 0.01),
    ("bars", "bars", "%4d", 1.0),
    ("flat_sd", "flat", "%5.2f", 0.1),
    ("order_n", "ord", "%3d", 1.0),
    ("order_worst", "ordW", "%5.2f", 0.1),
]
MAIN = ["de_1", "de00_1", "sc_15", "sc_30", "sc_60", "dssim_1", "light", "face", "cat", "ocr",
        "bars", "flat_sd", "order_n"]
# Higher is better for these (lower for the rest).
HIGHER = ("face", "cat", "ocr")
# The tool variants that spread each pixel's error to its neighbours.
ERROR_DIFFUSING = ("im-fs", "im-fs-lin", "im-riem", "im-riem-lin", "gm-dith", "ff-fs", "ff-s2",
                   "ff-s24a", "ff-heck", "pnm-fs", "liq-1", "pil-fs")
# The darkest and lightest lightness a mix of the four colours can reach
# (blue's and white's L*).
L_REACH = (float(linear_to_lab(srgb_to_linear(PALETTE[None]))[0, :, 0].min()), 100.0)


class Reference:
  """What the measures need of the fitted picture, computed once."""

  def __init__(self, fitted_rgb, order):
    self.rgb = fitted_rgb
    self.lin = srgb_to_linear(fitted_rgb)
    self.lab = {s: linear_to_lab(blur(self.lin, s)) for s in (0, 0.7, 1, 1.5)}
    self.sc = {spd: scielab_lab(self.lin, spd) for spd in SC_SPD}
    # Where a mix of the four can reach the picture's blurred lightness.
    Lb = self.lab[1][..., 0]
    self.reach = (Lb >= L_REACH[0]) & (Lb <= L_REACH[1] + 1e-6)
    self.white = np.all(fitted_rgb == 255, axis=-1)
    L = self.lab[0][..., 0]
    rng = (ndimage.maximum_filter(L, size=7, mode="nearest")
           - ndimage.minimum_filter(L, size=7, mode="nearest"))
    flat = (rng < 2.0) & ~self.white
    # Each flat field on its own (fields of different colours are apart, as
    # the edge between them is not flat).
    self.flat = ndimage.label(flat)[0] if flat.sum() >= 150 else None
    self.order = order
    if order:
      self.profile_ref = profile(self.lab[1][..., 0], order, ~self.white)


def profile(L, order, keep):
  """Mean L* per column ('x'), row ('y') or whole-pixel distance from the
  centre ('r'), over the pixels in `keep` (away from the bars)."""
  if order == "x":
    idx = np.broadcast_to(np.arange(W)[None, :], (H, W))
  elif order == "y":
    idx = np.broadcast_to(np.arange(H)[:, None], (H, W))
  else:
    yy, xx = np.mgrid[0:H, 0:W]
    idx = np.rint(np.hypot(xx - (W - 1) / 2, yy - (H - 1) / 2)).astype(int)
  idx = idx[keep]
  n = np.bincount(idx.ravel())
  s = np.bincount(idx.ravel(), weights=L[keep].ravel())
  ok = n > 0
  return s[ok] / n[ok]


def flat_sd(ref, L):
  """The standard deviation of the blurred result's L* within the fitted
  picture's flat fields, pooled over the fields (each about its own mean,
  and less the fitted picture's own slight slope there)."""
  resid = L - ref.lab[1][..., 0]
  labels = ref.flat
  n = labels.max()
  idx = np.arange(1, n + 1)
  count = ndimage.sum(np.ones_like(resid), labels, idx)
  mean = ndimage.mean(resid, labels, idx)
  dev = resid - np.concatenate([[0.0], mean])[labels]
  ss = ndimage.sum(dev * dev, labels, idx)
  return float(math.sqrt(ss.sum() / count.sum()))


def measure(ref, rgb):
  lin = srgb_to_linear(rgb)
  out = {}
  labs = {s: linear_to_lab(blur(lin, s)) for s in (0, 0.7, 1, 1.5)}
  for s, key in ((0.7, "de_0.7"), (1, "de_1"), (1.5, "de_1.5")):
    out[key] = float(np.sqrt(((labs[s] - ref.lab[s]) ** 2).sum(-1)).mean())
  out["de00_1"] = float(de2000(ref.lab[1], labs[1]).mean())
  for spd in SC_SPD:
    d = scielab_lab(lin, spd) - ref.sc[spd]
    out["sc_%d" % spd] = float(np.sqrt((d * d).sum(-1)).mean())
  out["dssim_1"] = 1.0 - ssim(ref.lab[1][..., 0], labs[1][..., 0])
  out["dssim_0"] = 1.0 - ssim(ref.lab[0][..., 0], labs[0][..., 0])
  if ref.reach.any():
    dl = np.abs(labs[1][..., 0] - ref.lab[1][..., 0])[ref.reach]
    out["light"] = float(dl.max())
    out["light10"] = float(100.0 * (dl > 10.0).mean())
  else:
    out["light"] = out["light10"] = None
  out["bars"] = int((ref.white & ~np.all(rgb == 255, axis=-1)).sum()) if ref.white.any() else None
  out["flat_sd"] = flat_sd(ref, labs[1][..., 0]) if ref.flat is not None else None
  if ref.order:
    p = profile(labs[1][..., 0], ref.order, ~ref.white)
    d_ref = np.diff(ref.profile_ref)
    d = np.diff(p)
    # The fitted picture's direction at each step; where it is level there,
    # its overall direction.
    sign = np.sign(d_ref)
    overall = np.sign(ref.profile_ref[-1] - ref.profile_ref[0]) or 1.0
    sign[np.abs(d_ref) < 1e-9] = overall
    wrong = (np.sign(d) == -sign) & (np.abs(d) > 0.5)
    out["order_n"] = int(wrong.sum())
    out["order_worst"] = float(np.abs(d[wrong]).max()) if wrong.any() else 0.0
  else:
    out["order_n"] = None
    out["order_worst"] = None
  return out


# ---------------------------------------------------------------------------
# Pixloom
# ---------------------------------------------------------------------------


def run_pixloom(cli, fitted, out_bmp, extra=()):
  run([cli, "import", "-y", "--bmp"] + list(extra) + ["-o", out_bmp, fitted],
      stdin=subprocess.DEVNULL)
  return load_rgb(out_bmp)


def check_fit_identity(cli, work):
  """A 128 x 64 picture must reach import's reduction unchanged: a random
  picture in the four colours comes through pixel for pixel, and the three
  fits give the same result for a fitted photograph."""
  rng = np.random.default_rng(1)
  four = PALETTE[rng.integers(0, 4, size=(H, W))]
  p = os.path.join(work, "check_four.png")
  Image.fromarray(four).save(p)
  problems = []
  got = run_pixloom(cli, p, os.path.join(work, "check_four.bmp"))
  if not np.array_equal(got, four):
    problems.append("a 128 x 64 picture in the four colours changed in %d pixels"
                    % int(np.any(got != four, axis=-1).sum()))
  return problems


def check_nearest(cli, fitted, work):
  """import --dither none draws each pixel in the nearest of the four in
  CIELAB: where the fitted picture reaches the reduction unchanged, it does
  so here too. Returns the pixels where it does not (near ties aside)."""
  got = run_pixloom(cli, fitted, os.path.join(work, "check_none.bmp"), ["--dither", "none"])
  lab = linear_to_lab(srgb_to_linear(load_rgb(fitted)))
  pal = linear_to_lab(srgb_to_linear(PALETTE[None]))[0]
  d = np.sqrt(((lab[:, :, None, :] - pal[None, None]) ** 2).sum(-1))
  ds = np.sort(d, axis=-1)
  clear = ds[..., 1] - ds[..., 0] >= 0.5
  return int((np.any(got != PALETTE[d.argmin(-1)], axis=-1) & clear).sum())


def check_fit_same(cli, fitted, work):
  outs = []
  for f in ("letterbox", "crop", "stretch"):
    outs.append(run_pixloom(cli, fitted, os.path.join(work, "check_fit_%s.bmp" % f),
                            ["--fit", f]))
  return all(np.array_equal(outs[0], o) for o in outs[1:])


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------


def fmt(m, v):
  if v is None:
    return "-"
  if isinstance(v, float) and math.isinf(v):
    return "inf"
  return m[2] % v


def best_of(key, tools):
  """The best (value, variant) of `tools`: the least, or for HIGHER the most."""
  return max(tools) if key in HIGHER else min(tools)


def as_good(key, a, b):
  return a >= b if key in HIGHER else a <= b


def table(pic, rows, fitted=None):
  cols = [m for m in MEASURES if any(r[1].get(m[0]) is not None for r in rows)]
  title = "%s (%s)" % (pic["name"], pic["kind"])
  if fitted:
    seen = ["%s %.2f" % (k, fitted[k]) for k in HIGHER if fitted.get(k) is not None]
    if fitted.get("ocr_text") is not None:
      seen.append("read %r" % fitted["ocr_text"])
    if seen:
      title += "; the fitted picture: " + ", ".join(seen)
  lines = [title]
  head = "  %-11s" % "" + "".join(" %6s" % m[1] for m in cols)
  lines.append(head)
  best = {}
  for m in cols:
    vals = [(r[1][m[0]], r[0]) for r in rows if r[1].get(m[0]) is not None]
    best[m[0]] = best_of(m[0], vals)[0] if vals else None
  for name, res in rows:
    cells = []
    for m in cols:
      v = res.get(m[0])
      s = fmt(m, v)
      mark = "*" if (v is not None and best[m[0]] is not None and as_good(m[0], v, best[m[0]])) \
          else " "
      cells.append(" %5s%s" % (s, mark) if len(s) <= 5 else " %6s" % s)
    lines.append("  %-11s" % name + "".join(cells))
  return "\n".join(lines)


def rival(res, variants):
  """The tool variant nearest in colour (least mean Delta E at sigma 1) on a
  picture: a tool that draws a flat field or a gradient in one solid colour
  is perfectly calm and in order, and far off in colour."""
  return min((res[v]["de_1"], v) for v in variants if v in res)[1]


def found(res, key, variants):
  """Whether the detector `key` finds something in the fitted picture or in
  any tool's result."""
  return (res.get("fitted", {}).get(key) or 0) > 0 or any(
      (res[v].get(key) or 0) > 0 for v in variants if v in res)


def summarise(results, variants):
  """For each measure: Pixloom's value over the best tool's, per picture;
  and over the rival's (the tool nearest in colour on that picture), and the
  best error-diffusing tool's. For HIGHER measures the ratio is the other
  way up (the best tool's over Pixloom's), so that below 1 is better for
  all; the detectors count only on pictures where they find something."""
  summary = {}
  for key, head, form, eps in MEASURES:
    hi = key in HIGHER
    ratio = (lambda a, b: (b + eps) / (a + eps)) if hi else (lambda a, b: (a + eps) / (b + eps))
    ratios = []
    for name, res in results.items():
      ours = res["pixloom"].get(key)
      if ours is None:
        continue
      tools = [(res[v][key], v) for v in variants if v in res and res[v].get(key) is not None]
      if not tools:
        continue
      if key in CASCADES and not found(res, key, variants):
        continue
      bv, bt = best_of(key, tools)
      ed = [t for t in tools if t[1] in ERROR_DIFFUSING]
      ev, et = best_of(key, ed) if ed else (None, None)
      rt = rival(res, variants)
      rv = res[rt][key]
      ratios.append({"picture": name, "ours": ours, "best": bv, "best_tool": bt,
                     "ratio": ratio(ours, bv), "ours_best": as_good(key, ours, bv),
                     "ours_below": ours > bv if hi else ours < bv,
                     "ed": ev, "ed_tool": et,
                     "ours_le_ed": ev is not None and as_good(key, ours, ev),
                     "rival": rv, "rival_tool": rt, "ratio_rival": ratio(ours, rv)})
    if not ratios:
      continue
    geo = lambda k: math.exp(sum(math.log(r[k]) for r in ratios) / len(ratios))
    worst = max(ratios, key=lambda r: r["ratio"])
    summary[key] = {"geomean_ratio": geo("ratio"), "geomean_ratio_rival": geo("ratio_rival"),
                    "pictures": len(ratios), "ours_best": sum(r["ours_best"] for r in ratios),
                    "ours_below": sum(r["ours_below"] for r in ratios),
                    "ours_le_ed": sum(r["ours_le_ed"] for r in ratios),
                    "ours_le_rival": sum(as_good(key, r["ours"], r["rival"]) for r in ratios),
                    "worst": worst, "per_picture": ratios}
  return summary


def head_of(key):
  head = {m[0]: m[1] for m in MEASURES}[key]
  return head + "^" if key in HIGHER else head


def summary_text(summary):
  lines = ["Summary: Pixloom / the best tool on each picture, geometric mean (lower is better,",
           "1 = as good; for face^, cat^, ocr^, where higher is better, the best tool / Pixloom);",
           "'best on': pictures where Pixloom is at least as good as every tool; '<=ED': at least",
           "as good as the best error-diffusing tool; 'rival': against the tool nearest in colour",
           "(least dE1) on each picture. face^ and cat^ count the pictures where the detector",
           "finds something in the fitted picture or in any tool's result.",
           "  %-6s %7s %8s %8s %6s %6s  %s" % ("", "geomean", "best on", "<=ED", "rival", "<=riv",
                                               "worst picture: ours / best tool")]
  for key, head, form, eps in MEASURES:
    if key not in summary:
      continue
    s = summary[key]
    w = s["worst"]
    n = s["pictures"]
    lines.append("  %-6s %7.3f %3d/%-3d  %3d/%-3d %7.3f %3d/%-3d %s %.2fx: %s / %s %s" % (
        head_of(key), s["geomean_ratio"], s["ours_best"], n, s["ours_le_ed"], n,
        s["geomean_ratio_rival"], s["ours_le_rival"], n, w["picture"], w["ratio"],
        (form % w["ours"]).strip(), (form % w["best"]).strip(), w["best_tool"]))
  return "\n".join(lines)


GROUPS = [("faces", ("face",)), ("photos", ("photo", "landscape", "texture", "render")),
          ("text", ("text", "handwriting", "calligraphy")), ("line art", ("line art", "silhouette")),
          ("logos", ("logo",)), ("flat", ("flat fields",)), ("gradients", ("gradient",)),
          ("screens", ("screenshot",))]


def group_of(kind):
  for g, kinds in GROUPS:
    if any(kind.startswith(k) for k in kinds):
      return g
  return "other"


def groups_text(summary, pictures):
  """The geometric means of the main ratios by kind of picture."""
  kind = {p["name"]: group_of(p["kind"]) for p in pictures}
  keys = [k for k in ("de_1", "de00_1", "sc_30", "dssim_1", "dssim_0", "flat_sd")
          if k in summary]
  heads = {m[0]: m[1] for m in MEASURES}
  lines = ["By kind: geometric mean of Pixloom / best tool (and / rival for flat)",
           "  %-9s %3s" % ("", "n") + "".join(" %6s" % heads[k] for k in keys)]
  for g, _ in GROUPS + [("other", ())]:
    cells, n = [], 0
    for k in keys:
      field = "ratio_rival" if k == "flat_sd" else "ratio"
      rs = [r[field] for r in summary[k]["per_picture"] if kind.get(r["picture"]) == g]
      if k == "de_1":
        n = len(rs)
      cells.append(" %6.3f" % math.exp(sum(map(math.log, rs)) / len(rs)) if rs else " %6s" % "-")
    if n:
      lines.append("  %-9s %3d" % (g, n) + "".join(cells))
  return "\n".join(lines)


def goals(summary, results, pictures, four_ok):
  """The goals of the reduction, each as (measure, target, what it is today,
  whether it holds)."""
  out = []

  def count(key, field, what, least=None):
    s = summary.get(key)
    if not s:
      return
    n, k = s["pictures"], s[field]
    holds = k == n if least is None else k >= least
    out.append((head_of(key), what, "%d/%d" % (k, n), holds))

  for key in ("sc_30", "sc_60", "de_1"):
    count(key, "ours_below", "below the best tool on every picture")
  if "sc_15" in summary:
    g = summary["sc_15"]["geomean_ratio"]
    out.append(("sc15", "geomean / best tool <= 0.9", "%.3f" % g, g <= 0.9))
  if "dssim_1" in summary:
    g = summary["dssim_1"]["geomean_ratio"]
    out.append(("1-SSb", "geomean / best tool <= 0.8", "%.3f" % g, g <= 0.8))
    count("dssim_1", "ours_le_ed", "<= the best error-diffusing tool on >= 40 pictures",
          least=40)
  kinds = {p["name"]: group_of(p["kind"]) for p in pictures}
  light = [(results[n]["pixloom"]["light"], n) for n in results
           if kinds.get(n) in ("gradients", "flat") and results[n]["pixloom"].get("light")
           is not None]
  if light:
    k = sum(v <= 10.0 for v, _ in light)
    w = max(light)
    out.append(("light", "within 10 L* on the gradients and flat fields",
                "%d/%d (worst %s %.1f)" % (k, len(light), w[1], w[0]), k == len(light)))
  count("face", "ours_le_ed", ">= the best error-diffusing tool where a face is found")
  count("cat", "ours_le_ed", ">= the best error-diffusing tool where a cat's is found")
  count("ocr", "ours_best", ">= the best tool on the lettering")
  bars = [results[n]["pixloom"]["bars"] for n in results
          if results[n]["pixloom"].get("bars") is not None]
  k = sum(b == 0 for b in bars)
  out.append(("bars", "kept: the bars white on every picture", "%d/%d" % (k, len(bars)),
              k == len(bars)))
  order = [results[n]["pixloom"]["order_n"] for n in results
           if results[n]["pixloom"].get("order_n") is not None]
  if order:
    k = sum(o == 0 for o in order)
    out.append(("ord", "kept: the gradients in order (no step against)", "%d/%d" % (
        k, len(order)), k == len(order)))
  out.append(("four", "kept: four-colour pictures pixel for pixel, the fits alike",
              "yes" if four_ok else "no", four_ok))
  if "flat_sd" in summary:
    s = summary["flat_sd"]
    g = s["geomean_ratio_rival"]
    k = sum(r["ratio_rival"] <= 1.5 for r in s["per_picture"])
    out.append(("flat", "kept: calm <= 1.5 x the rival's (geomean)", "%.3f (%d/%d pictures)" % (
        g, k, s["pictures"]), g <= 1.5))
  return out


def goals_text(gs):
  lines = ["Goals (ours against the tools):"]
  for name, target, got, holds in gs:
    lines.append("  %-6s %-60s %-26s %s" % (name, target, got, "holds" if holds else "NOT YET"))
  return "\n".join(lines)


def markdown(results, pictures, summary, variants, gs):
  keys = [k for k in MAIN if k in summary]
  forms = {m[0]: m[2] for m in MEASURES}
  out = ["| picture | kind | " + " | ".join("%s ours / best" % head_of(k) for k in keys) + " |",
         "|---|---|" + "---|" * len(keys)]
  for pic in pictures:
    res = results.get(pic["name"])
    if not res:
      continue
    cells = []
    for k in keys:
      ours = res["pixloom"].get(k)
      tools = [(res[v][k], v) for v in variants if v in res and res[v].get(k) is not None]
      if ours is None or not tools or (k in CASCADES and not found(res, k, variants)):
        cells.append("")
        continue
      bv, bt = best_of(k, tools)
      ties = sum(1 for v, _ in tools if v == bv) - 1
      o = (forms[k] % ours).strip()
      b = (forms[k] % bv).strip()
      cells.append(("**%s**" % o if as_good(k, ours, bv) else o) + " / " + b + " " + bt +
                   (" +%d" % ties if ties else ""))
    out.append("| %s | %s | %s |" % (pic["name"], pic["kind"], " | ".join(cells)))
  out.append("| geometric mean of ours / best | | " + " | ".join(
      "%.2f" % summary[k]["geomean_ratio"] for k in keys) + " |")
  out.append("| the same / the rival (least dE1) | | " + " | ".join(
      "%.2f" % summary[k]["geomean_ratio_rival"] for k in keys) + " |")
  out += ["", "(^: higher is better, and the ratio is the best tool's over ours; face and cat "
          "only where a detector finds something in the fitted picture or a tool's result.)", "",
          "| measure | geomean ours / best | ours at least as good as every tool | "
          "at least as good as the best error-diffusing | worst picture |",
          "|---|---|---|---|---|"]
  for key, head, form, eps in MEASURES:
    if key not in summary:
      continue
    s = summary[key]
    w = s["worst"]
    out.append("| %s | %.3f | %d/%d | %d/%d | %s %.2fx: %s / %s %s |" % (
        head_of(key), s["geomean_ratio"], s["ours_best"], s["pictures"], s["ours_le_ed"],
        s["pictures"], w["picture"], w["ratio"], (form % w["ours"]).strip(),
        (form % w["best"]).strip(), w["best_tool"]))
  out += ["", "| goal | target | today | holds |", "|---|---|---|---|"]
  out += ["| %s | %s | %s | %s |" % (n, t, g, "yes" if h else "**not yet**") for n, t, g, h in gs]
  return "\n".join(out) + "\n"


# Rows of the sheet: what the row shows, the pictures to take it from (the
# first present), and the measure its two tools are chosen by (None: 1-SSb).
SHEET_ROWS = [("face", ["hopper", "astronaut_face", "astronaut", "wizard"], "face"),
              ("cat", ["chelsea_far", "chelsea"], "cat"),
              ("text", ["big_yn", "lettering", "big_bw", "page"], "ocr"),
              ("logo", ["debian", "tcltk", "chromium", "im_logo"], None),
              ("flat field", ["discs", "gears", "shapes", "netscape"], None),
              ("gradient", ["grad_yn", "grad_wb"], None),
              ("landscape", ["rocket", "game", "rose"], None)]


def sheet(path, results, work, variants):
  """Per row the fitted picture, Pixloom's result and the two tools best by
  the row's measure (the detector's weight, tesseract's similarity, or
  structure: 1 - SSIM of L*, blurred at sigma 1), three times enlarged, each
  named beneath; the same names in OUT-captions.txt."""
  from PIL import ImageDraw, ImageFont
  scale, border, strip = 3, 2, 16
  try:
    font = ImageFont.truetype(FONT.replace("-Bold", ""), 11)
  except OSError:
    font = ImageFont.load_default()
  rows, captions = [], []
  for what, names, by in SHEET_ROWS:
    name = next((n for n in names if n in results), None)
    if not name:
      continue
    res = results[name]
    if by and res["pixloom"].get(by) is None:
      by = None

    def label(r):
      s = "1-SSb %.3f, dE1 %.2f" % (r["dssim_1"], r["de_1"])
      return ("%s %.2f, " % (by, r[by]) + s) if by else s

    if by:
      tools = sorted((-res[v][by], res[v]["dssim_1"], v) for v in variants if v in res)[:2]
    else:
      tools = sorted((res[v]["dssim_1"], 0, v) for v in variants if v in res)[:2]
    d = os.path.join(work, "pictures", name)
    fit = "%s (%s), fitted" % (name, what)
    if by:
      fit += ": %s %.2f" % (by, res["fitted"][by])
    cells = [(os.path.join(d, "fitted.png"), fit),
             (os.path.join(d, "ours.bmp"), "pixloom: " + label(res["pixloom"]))]
    cells += [(os.path.join(d, "tools", v + ".png"), "%s: %s" % (v, label(res[v])))
              for _, _, v in tools]
    row = []
    for f, text in cells:
      a = np.asarray(Image.open(f).convert("RGB"))
      a = a.repeat(scale, 0).repeat(scale, 1)
      a = np.pad(a, ((border, border), (border, border), (0, 0)), constant_values=128)
      cap = Image.new("RGB", (a.shape[1], strip), (255, 255, 255))
      ImageDraw.Draw(cap).text((4, 1), text, fill=(0, 0, 0), font=font)
      row.append(np.concatenate([a, np.asarray(cap)], axis=0))
    rows.append(np.concatenate(row, axis=1))
    captions.append(" | ".join(text for _, text in cells))
  if not rows:
    return
  Image.fromarray(np.concatenate(rows, axis=0)).save(path)
  with open(os.path.splitext(path)[0] + "-captions.txt", "w") as fh:
    fh.write("Rows of %s, top first: the fitted picture, pixloom-cli import, and the two tools\n"
             "best by the row's measure (face: the face detector's weight, cat: the cat-face\n"
             "detector's, text: tesseract's similarity; the others: structure, 1 - SSIM of L*\n"
             "blurred at sigma 1), three times enlarged:\n" % os.path.basename(path))
    fh.write("\n".join(captions) + "\n")


# ---------------------------------------------------------------------------


def main():
  ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
  ap.add_argument("--cli", help="the pixloom-cli to judge (required but with --self-test)")
  ap.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                 "pixloom-import-quality"),
                  help="where fitted pictures and tool results are kept")
  ap.add_argument("--reuse", action="store_true",
                  help="keep fitted pictures and tool results already in --work; rerun pixloom")
  ap.add_argument("--json", help="write every number here")
  ap.add_argument("--markdown", help="write the README's table here")
  ap.add_argument("--only", help="comma-separated picture names")
  ap.add_argument("--sheet", help="write a sheet of six pictures here (PNG)")
  ap.add_argument("--quiet", action="store_true", help="print only the summary")
  ap.add_argument("--jobs", type=int, default=2, help="pictures prepared at once (default 2)")
  ap.add_argument("--self-test", action="store_true",
                  help="only check S-CIELAB's filters on a checkerboard (also run at the start)")
  args = ap.parse_args()

  t0 = time.time()
  got, ok = scielab_self_test()
  line = "S-CIELAB check, checkerboard against its mean grey: %s (expected about %s)" % (
      ", ".join("%.3g at %d" % (got[s], s) for s in SC_SPD),
      ", ".join("%g" % SC_CHECK[s] for s in SC_SPD))
  if not ok:
    sys.exit("compare: " + line)
  if args.self_test:
    print(line)
    return
  if not args.cli:
    ap.error("--cli is required")
  cli = os.path.abspath(args.cli)
  work = os.path.abspath(args.work)
  os.makedirs(work, exist_ok=True)
  tools = Tools(work)
  variants = tools.variants

  pictures = PICTURES
  if args.only:
    want = args.only.split(",")
    unknown = [n for n in want if n not in {p["name"] for p in PICTURES}]
    if unknown:
      ap.error("unknown picture(s): %s" % ", ".join(unknown))
    pictures = [p for p in PICTURES if p["name"] in want]

  notes = []
  identity = check_fit_identity(cli, work)
  notes += identity

  results = {}
  skipped = []
  failed = {}
  off_palette = {}
  texts = []
  present = []
  for pic in pictures:
    files = [pic["file"]] if pic["file"] else [a for a in pic["im"] if a.startswith("/")]
    if not all(os.path.exists(f) for f in files):
      skipped.append(pic["name"])
    else:
      present.append(pic)

  def prepare(pic):
    """The fitted picture and the tools' results, made anew or, with
    --reuse, kept where they were made from the same source."""
    d = os.path.join(work, "pictures", pic["name"])
    tdir = os.path.join(d, "tools")
    os.makedirs(tdir, exist_ok=True)
    src, fitted = os.path.join(d, "source.png"), os.path.join(d, "fitted.png")
    stamp = os.path.join(d, "made-from.json")
    what = json.dumps({"file": pic["file"], "im": pic["im"], "tools": TOOLS_STAMP})
    same = os.path.exists(stamp) and open(stamp).read() == what
    reuse = args.reuse and same and os.path.exists(fitted)
    if not reuse:
      for f in os.listdir(tdir):
        os.remove(os.path.join(tdir, f))
      make_fitted(pic, src, fitted)
      with open(stamp, "w") as fh:
        fh.write(what)
    outs = {v: os.path.join(tdir, v + ".png") for v in variants}
    todo = {v: p for v, p in outs.items() if not os.path.exists(p)}
    fails = {}
    tools.make(fitted, todo, fails, skip=("ff",))
    ff = {v: p for v, p in todo.items() if v.startswith("ff-")}
    return fails, (fitted, ff) if ff else None, set(todo)

  ff_jobs = []
  made = {}
  with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
    for pic, (fails, ff, new) in zip(present, pool.map(prepare, present)):
      for fam, errs in fails.items():
        failed.setdefault(fam, []).extend(errs)
      if ff:
        ff_jobs.append(ff)
      made[pic["name"]] = new
  tools.make_ff_batch(ff_jobs, failed)

  def judge(pic):
    """Pixloom's result and the tools' measured; the tools' measures (and
    the fitted picture's own, for the detectors) are kept in measured.json
    and, with --reuse, taken from there for every result not made anew."""
    d = os.path.join(work, "pictures", pic["name"])
    tdir = os.path.join(d, "tools")
    fitted = os.path.join(d, "fitted.png")
    fitted_rgb = load_rgb(fitted)
    ref = Reference(fitted_rgb, pic["order"])
    stamp = json.dumps({"made": open(os.path.join(d, "made-from.json")).read(),
                        "measures": MEASURES_STAMP, "text": pic["text"]})
    kept = {}
    cache = os.path.join(d, "measured.json")
    if args.reuse and os.path.exists(cache):
      with open(cache) as fh:
        kept = json.load(fh)
      if kept.get("stamp") != stamp:
        kept = {}
    kept_tools = {v: m for v, m in kept.get("tools", {}).items() if v not in made[pic["name"]]}
    scratch = os.path.join(d, "eye.png")
    res = {}
    notes = []
    ours = run_pixloom(cli, fitted, os.path.join(d, "ours.bmp"))
    snapped, off = snap(ours)
    if off:
      notes.append("%s: pixloom gave %d pixels off the four colours" % (pic["name"], off))
    res["pixloom"] = dict(measure(ref, snapped), **eye_measure(snapped, pic, scratch))
    off = check_nearest(cli, fitted, d)
    if off:
      notes.append("%s: import --dither none is not the nearest colour on %d pixels: the fitted "
                   "picture does not reach the reduction unchanged, or --dither none changed"
                   % (pic["name"], off))
    res["fitted"] = kept["fitted"] if "fitted" in kept and kept_tools else eye_measure(
        fitted_rgb, pic, scratch)
    outs = {v: os.path.join(tdir, v + ".png") for v in variants}
    offs = {}
    for v in variants:
      if not os.path.exists(outs[v]):
        continue
      if v in kept_tools:
        res[v], off = kept_tools[v]["res"], kept_tools[v]["off"]
      else:
        snapped, off = snap(load_rgb(outs[v]))
        res[v] = dict(measure(ref, snapped), **eye_measure(snapped, pic, scratch))
      if off:
        offs[v] = off
    with open(cache, "w") as fh:
      json.dump({"stamp": stamp, "fitted": res["fitted"],
                 "tools": {v: {"res": res[v], "off": offs.get(v, 0)} for v in variants
                           if v in res}}, fh)
    rows = [("pixloom", res["pixloom"])] + [(v, res[v]) for v in variants if v in res]
    return res, notes, offs, table(pic, rows, res["fitted"])

  with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
    for pic, (res, pic_notes, offs, text) in zip(present, pool.map(judge, present)):
      results[pic["name"]] = res
      notes += pic_notes
      for v, off in offs.items():
        off_palette.setdefault(v, {})[pic["name"]] = off
      texts.append(text)
  # The three fits on one fitted photograph must agree (each leaves 128 x 64 as it is).
  probe = next((p["name"] for p in pictures if p["name"] in results and p["kind"] in
                ("face", "photo")), None)
  fits_same = not probe or check_fit_same(cli, os.path.join(work, "pictures", probe, "fitted.png"),
                                          work)
  if not fits_same:
    notes.append("import's three fits differ on a 128 x 64 picture (%s): it is not taken as it is"
                 % probe)

  summary = summarise(results, variants)
  gs = goals(summary, results, pictures, fits_same and not identity)
  if not args.quiet:
    print("\n\n".join(texts))
    print()
    print("(* = best in its column, Pixloom included; 'best tool' below is the best of all %d"
          " tool variants)" % len(variants))
    print()
  print(summary_text(summary))
  print()
  print(groups_text(summary, pictures))
  print()
  print(goals_text(gs))
  if skipped:
    print("skipped (not installed): %s" % ", ".join(skipped))
  for fam, errs in failed.items():
    print("%s failed %d time(s): %s" % (fam, len(errs), errs[0]))
  for name, pics in off_palette.items():
    print("%s: off the four colours, snapped to the nearest: %s" % (
        name, ", ".join("%s %d px" % kv for kv in sorted(pics.items()))))
  for n in notes:
    print("note: " + n)
  print("%d pictures, %d tool variants, %.1f s" % (len(results), len(variants), time.time() - t0))

  if args.json:
    with open(args.json, "w") as fh:
      json.dump({"cli": cli, "pictures": [{k: p[k] for k in ("name", "kind", "file", "order", "pkg", "text")}
                                           for p in pictures if p["name"] in results],
                 "variants": variants, "results": results, "summary": summary,
                 "goals": gs, "skipped": skipped, "failed": failed, "off_palette": off_palette,
                 "notes": notes}, fh, indent=1)
  if args.markdown:
    with open(args.markdown, "w") as fh:
      fh.write(markdown(results, pictures, summary, variants, gs))
  if args.sheet:
    sheet(args.sheet, results, work, variants)


if __name__ == "__main__":
  main()
