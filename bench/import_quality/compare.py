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
import functools
import json
import math
import os
import shutil
import subprocess
import sys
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
# (gradients, lettering, discs). Pictures whose file is missing are skipped.
# ---------------------------------------------------------------------------


def _pic(name, kind, file=None, im=None, order=None, pkg=None):
  return {"name": name, "kind": kind, "file": file, "im": im, "order": order, "pkg": pkg}


FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

PICTURES = [
    # faces
    _pic("hopper", "face", file=MPL + "/grace_hopper.jpg", pkg="python-matplotlib-data"),
    _pic("astronaut", "face", file=SKD + "/astronaut.png", pkg="python3-skimage"),
    _pic("chelsea", "face (cat)", file=SKD + "/chelsea.png", pkg="python3-skimage"),
    _pic("wizard", "face (drawn)", im=["wizard:"], pkg="imagemagick"),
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
             "-pointsize", "44", "-annotate", "+24+190", "four colours"], pkg="fonts-dejavu-core"),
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
    ("bars", "bars", "%4d", 1.0),
    ("flat_sd", "flat", "%5.2f", 0.1),
    ("order_n", "ord", "%3d", 1.0),
    ("order_worst", "ordW", "%5.2f", 0.1),
]
MAIN = ["de_1", "de00_1", "sc_15", "sc_30", "sc_60", "dssim_1", "bars", "flat_sd", "order_n"]


class Reference:
  """What the measures need of the fitted picture, computed once."""

  def __init__(self, fitted_rgb, order):
    self.rgb = fitted_rgb
    self.lin = srgb_to_linear(fitted_rgb)
    self.lab = {s: linear_to_lab(blur(self.lin, s)) for s in (0, 0.7, 1, 1.5)}
    self.sc = {spd: scielab_lab(self.lin, spd) for spd in SC_SPD}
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


def table(pic, rows):
  cols = [m for m in MEASURES if any(r[1].get(m[0]) is not None for r in rows)]
  lines = ["%s (%s)" % (pic["name"], pic["kind"])]
  head = "  %-11s" % "" + "".join(" %6s" % m[1] for m in cols)
  lines.append(head)
  best = {}
  for m in cols:
    vals = [r[1][m[0]] for r in rows if r[1].get(m[0]) is not None]
    best[m[0]] = min(vals) if vals else None
  for name, res in rows:
    cells = []
    for m in cols:
      v = res.get(m[0])
      s = fmt(m, v)
      mark = "*" if (v is not None and best[m[0]] is not None and v <= best[m[0]]) else " "
      cells.append(" %5s%s" % (s, mark) if len(s) <= 5 else " %6s" % s)
    lines.append("  %-11s" % name + "".join(cells))
  return "\n".join(lines)


def rival(res, variants):
  """The tool variant nearest in colour (least mean Delta E at sigma 1) on a
  picture: a tool that draws a flat field or a gradient in one solid colour
  is perfectly calm and in order, and far off in colour."""
  return min((res[v]["de_1"], v) for v in variants if v in res)[1]


def summarise(results, variants):
  """For each measure: Pixloom's value over the best tool's, per picture;
  and over the rival's (the tool nearest in colour on that picture)."""
  summary = {}
  for key, head, form, eps in MEASURES:
    ratios = []
    for name, res in results.items():
      ours = res["pixloom"].get(key)
      if ours is None:
        continue
      tools = [(res[v][key], v) for v in variants if v in res and res[v].get(key) is not None]
      if not tools:
        continue
      bv, bt = min(tools)
      rt = rival(res, variants)
      rv = res[rt][key]
      ratios.append({"picture": name, "ours": ours, "best": bv, "best_tool": bt,
                     "ratio": (ours + eps) / (bv + eps), "ours_best": ours <= bv,
                     "rival": rv, "rival_tool": rt, "ratio_rival": (ours + eps) / (rv + eps)})
    if not ratios:
      continue
    geo = lambda k: math.exp(sum(math.log(r[k]) for r in ratios) / len(ratios))
    worst = max(ratios, key=lambda r: r["ratio"])
    summary[key] = {"geomean_ratio": geo("ratio"), "geomean_ratio_rival": geo("ratio_rival"),
                    "pictures": len(ratios), "ours_best": sum(r["ours_best"] for r in ratios),
                    "ours_le_rival": sum(r["ours"] <= r["rival"] for r in ratios),
                    "worst": worst, "per_picture": ratios}
  return summary


def summary_text(summary):
  lines = ["Summary: Pixloom / the best tool on each picture, geometric mean (lower is better,",
           "1 = as good); 'best on': pictures where Pixloom is at least as good as every tool;",
           "'rival': the same against the tool nearest in colour (least dE1) on each picture.",
           "  %-6s %7s %8s %6s %6s  %s" % ("", "geomean", "best on", "rival", "<=riv",
                                          "worst picture: ours / best tool")]
  for key, head, form, eps in MEASURES:
    if key not in summary:
      continue
    s = summary[key]
    w = s["worst"]
    lines.append("  %-6s %7.3f %3d/%-3d %7.3f %3d/%-3d %s %.2fx: %s / %s %s" % (
        head, s["geomean_ratio"], s["ours_best"], s["pictures"], s["geomean_ratio_rival"],
        s["ours_le_rival"], s["pictures"], w["picture"], w["ratio"],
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
  keys = [k for k in ("de_1", "de00_1", "dssim_1", "dssim_0", "flat_sd") if k in summary]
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


def markdown(results, pictures, summary, variants):
  keys = [k for k in MAIN if k in summary]
  heads = {m[0]: m[1] for m in MEASURES}
  forms = {m[0]: m[2] for m in MEASURES}
  out = ["| picture | kind | " + " | ".join("%s ours / best" % heads[k] for k in keys) + " |",
         "|---|---|" + "---|" * len(keys)]
  for pic in pictures:
    res = results.get(pic["name"])
    if not res:
      continue
    cells = []
    for k in keys:
      ours = res["pixloom"].get(k)
      tools = [(res[v][k], v) for v in variants if v in res and res[v].get(k) is not None]
      if ours is None or not tools:
        cells.append("")
        continue
      bv, bt = min(tools)
      ties = sum(1 for v, _ in tools if v == bv) - 1
      o = (forms[k] % ours).strip()
      b = (forms[k] % bv).strip()
      cells.append(("**%s**" % o if ours <= bv else o) + " / " + b + " " + bt +
                   (" +%d" % ties if ties else ""))
    out.append("| %s | %s | %s |" % (pic["name"], pic["kind"], " | ".join(cells)))
  out.append("| geometric mean of ours / best | | " + " | ".join(
      "%.2f" % summary[k]["geomean_ratio"] for k in keys) + " |")
  out.append("| the same / the rival (least dE1) | | " + " | ".join(
      "%.2f" % summary[k]["geomean_ratio_rival"] for k in keys) + " |")
  return "\n".join(out) + "\n"


SHEET_ROWS = [("face", ["hopper", "astronaut", "chelsea", "wizard"]),
              ("text", ["page", "lettering", "hello"]),
              ("logo", ["debian", "tcltk", "chromium", "im_logo"]),
              ("flat field", ["discs", "gears", "shapes", "netscape"]),
              ("gradient", ["grad_yn", "grad_wb"]),
              ("landscape", ["rocket", "game", "rose"])]


def sheet(path, results, work, variants):
  """Per row the fitted picture, Pixloom's result and the two tools' best by
  structure (1 - SSIM of L*, blurred at sigma 1), three times enlarged, each
  named beneath; the same names in OUT-captions.txt."""
  from PIL import ImageDraw, ImageFont
  scale, border, strip = 3, 2, 16
  try:
    font = ImageFont.truetype(FONT.replace("-Bold", ""), 11)
  except OSError:
    font = ImageFont.load_default()
  rows, captions = [], []
  for what, names in SHEET_ROWS:
    name = next((n for n in names if n in results), None)
    if not name:
      continue
    res = results[name]
    tools = sorted((res[v]["dssim_1"], v) for v in variants if v in res)[:2]
    d = os.path.join(work, "pictures", name)
    cells = [(os.path.join(d, "fitted.png"), "%s (%s), fitted" % (name, what)),
             (os.path.join(d, "ours.bmp"), "pixloom: 1-SSb %.3f, dE1 %.2f" % (
                 res["pixloom"]["dssim_1"], res["pixloom"]["de_1"]))]
    cells += [(os.path.join(d, "tools", v + ".png"),
               "%s: 1-SSb %.3f, dE1 %.2f" % (v, s, res[v]["de_1"])) for s, v in tools]
    row = []
    for f, label in cells:
      a = np.asarray(Image.open(f).convert("RGB"))
      a = a.repeat(scale, 0).repeat(scale, 1)
      a = np.pad(a, ((border, border), (border, border), (0, 0)), constant_values=128)
      cap = Image.new("RGB", (a.shape[1], strip), (255, 255, 255))
      ImageDraw.Draw(cap).text((4, 1), label, fill=(0, 0, 0), font=font)
      row.append(np.concatenate([a, np.asarray(cap)], axis=0))
    rows.append(np.concatenate(row, axis=1))
    captions.append(" | ".join(label for _, label in cells))
  if not rows:
    return
  Image.fromarray(np.concatenate(rows, axis=0)).save(path)
  with open(os.path.splitext(path)[0] + "-captions.txt", "w") as fh:
    fh.write("Rows of %s, top first: the fitted picture, pixloom-cli import, and the two tools\n"
             "best by structure (1 - SSIM of L*, blurred at sigma 1), three times enlarged:\n"
             % os.path.basename(path))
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
  notes += check_fit_identity(cli, work)

  results = {}
  skipped = []
  failed = {}
  off_palette = {}
  texts = []
  present = []
  for pic in pictures:
    if pic["file"] and not os.path.exists(pic["file"]):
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
    return fails, (fitted, ff) if ff else None

  ff_jobs = []
  with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
    for fails, ff in pool.map(prepare, present):
      for fam, errs in fails.items():
        failed.setdefault(fam, []).extend(errs)
      if ff:
        ff_jobs.append(ff)
  tools.make_ff_batch(ff_jobs, failed)

  for pic in present:
    d = os.path.join(work, "pictures", pic["name"])
    tdir = os.path.join(d, "tools")
    fitted = os.path.join(d, "fitted.png")
    fitted_rgb = load_rgb(fitted)
    ref = Reference(fitted_rgb, pic["order"])
    res = {}
    ours = run_pixloom(cli, fitted, os.path.join(d, "ours.bmp"))
    snapped, off = snap(ours)
    if off:
      notes.append("%s: pixloom gave %d pixels off the four colours" % (pic["name"], off))
    res["pixloom"] = measure(ref, snapped)
    off = check_nearest(cli, fitted, d)
    if off:
      notes.append("%s: import --dither none is not the nearest colour on %d pixels: the fitted "
                   "picture does not reach the reduction unchanged, or --dither none changed"
                   % (pic["name"], off))
    outs = {v: os.path.join(tdir, v + ".png") for v in variants}
    for v in variants:
      if not os.path.exists(outs[v]):
        continue
      rgb = load_rgb(outs[v])
      snapped, off = snap(rgb)
      if off:
        off_palette.setdefault(v, {})[pic["name"]] = off
      res[v] = measure(ref, snapped)
    results[pic["name"]] = res
    rows = [("pixloom", res["pixloom"])] + [(v, res[v]) for v in variants if v in res]
    texts.append(table(pic, rows))
  # The three fits on one fitted photograph must agree (each leaves 128 x 64 as it is).
  probe = next((p["name"] for p in pictures if p["name"] in results and p["kind"] in
                ("face", "photo")), None)
  if probe and not check_fit_same(cli, os.path.join(work, "pictures", probe, "fitted.png"), work):
    notes.append("import's three fits differ on a 128 x 64 picture (%s): it is not taken as it is"
                 % probe)

  summary = summarise(results, variants)
  if not args.quiet:
    print("\n\n".join(texts))
    print()
    print("(* = best in its column, Pixloom included; 'best tool' below is the best of all %d"
          " tool variants)" % len(variants))
    print()
  print(summary_text(summary))
  print()
  print(groups_text(summary, pictures))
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
      json.dump({"cli": cli, "pictures": [{k: p[k] for k in ("name", "kind", "file", "order", "pkg")}
                                           for p in pictures if p["name"] in results],
                 "variants": variants, "results": results, "summary": summary,
                 "skipped": skipped, "failed": failed, "off_palette": off_palette,
                 "notes": notes}, fh, indent=1)
  if args.markdown:
    with open(args.markdown, "w") as fh:
      fh.write(markdown(results, pictures, summary, variants))
  if args.sheet:
    sheet(args.sheet, results, work, variants)


if __name__ == "__main__":
  main()
