#!/usr/bin/python3
"""The page, pixloom.html, in headless Chromium, opened from disk.

Each job is given its files through the file input and through a real drop
(DevTools' Input.dispatchDragEvent); what the page offers for download is
compared byte for byte with what pixloom-cli writes for the same files and
options, the line with the time and date of conversion aside. Every refusal
is checked for the window's text; a 50 MB file that is no picture and a
damaged picture are refused with the page still answering; a long import
says what it does and the page answers while it works; a drop goes to the
job for its kind wherever it lands; the focus comes back after a question;
the options outlive a reload; the page makes no request.

  /usr/bin/python3 web/tests/browser_test.py --page build-web/pixloom.html \
      --cli build/cli/pixloom-cli [unittest arguments]
"""
import argparse
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.join(ROOT, "build-web", "pixloom.html")
CLI = os.path.join(ROOT, "build", "cli", "pixloom-cli")
STAMP = re.compile(rb"Time and date of conversion: [^\r\n]*")
CHROMIUM_FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync")
SAMPLE = os.path.join(ROOT, "examples", "pixloom-sample.bmp")
BACKUP = os.path.join(ROOT, "tests", "data", "cat", "backup.cat")
CORNERS = os.path.join(ROOT, "tests", "data", "cat", "corners.cat")
IMPORT_DATA = os.path.join(ROOT, "tests", "data", "import")


def masked(data):
    return STAMP.sub(b"Time and date of conversion: *", data)


# ---- Fixtures, written by their own rules ---------------------------------

def bitmap4(pixel, width=128, height=64, depth=4, compression=0, palette=None):
    """A 16-colour bitmap whose pixel (x, y) has palette index pixel(x, y)."""
    palette = palette or [(0, 0, 0)] * 16
    rows = b""
    for y in reversed(range(64)):
        rows += bytes((pixel(x, y) << 4) | pixel(x + 1, y) for x in range(0, 128, 2))
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    size = 118 + len(rows)
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, 118)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, compression, len(rows),
                       2835, 2835, 16, 0)
    return head + info + pal + rows


def windows_bitmap(x, y):
    """Windows palette indices: white 15, red 9, blue 12, green 2."""
    return (15, 9, 12, 2)[(x // 8 + y // 4) % 4]


def casio_bitmap(x, y):
    """Casio palette indices: white 0, red 4, blue 1, green 10, black 8."""
    return (0, 4, 1, 10, 8)[(x // 8 + y // 4) % 5]


def invalid_bitmap(x, y):
    """Mostly valid, with index 5 (no calculator colour) in a block."""
    return 5 if 40 <= x < 48 and 20 <= y < 30 else windows_bitmap(x, y)


def png(width, height, rgba):
    """An 8-bit RGBA PNG without colour chunks: rgba(x, y) gives each pixel."""
    raw = b"".join(b"\0" + b"".join(bytes(rgba(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6,
                                                              0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def photo_png_pixel(x, y):
    """Soft colours and a see-through corner, so that every dither and alpha
    on white matter."""
    alpha = 255 if x < 150 or y < 60 else max(0, 255 - 3 * (x - 150) - 2 * (y - 60))
    return ((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256, alpha)


def chromium(work, script_timeout=30):
    """Headless Chromium with a profile in `work`, downloading without a
    prompt, its log and its requests kept."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + os.path.join(work, "profile"))
    options.add_experimental_option("prefs", {"download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(script_timeout)
    return driver


class PageCase(unittest.TestCase):
    """One Chromium for all the cases, but every case starts from nothing: a
    new document of the page with no stored options, and folders of its own
    for its files and downloads. Each case sets the options it needs."""

    # Chromium starts at most ten downloads from one document in a burst:
    # after the tenth, one asked for within a second of the burst's first is
    # dropped without a word (no download begins, nothing is logged). A
    # person never clicks that fast; a test does. So no document may be
    # asked for more than ten downloads: a case that needs more opens the
    # page anew (`open_page`), and `download` refuses an eleventh.
    DOWNLOADS_PER_DOCUMENT = 10

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pixloom-web-")
        cls.driver = chromium(cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        case = tempfile.mkdtemp(dir=self.work, prefix="case-")
        self.downloads = os.path.join(case, "downloads")
        self.files = os.path.join(case, "files")
        os.makedirs(self.downloads)
        os.makedirs(self.files)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {
            "behavior": "allow", "downloadPath": self.downloads})
        self.open_page()
        # The options an earlier case kept; the page then starts from its
        # defaults, as on a first visit.
        self.driver.execute_script("localStorage.clear()")
        self.open_page()

    def open_page(self):
        """Opens the page anew, a new document, and waits until it is ready."""
        self.driver.get("file://" + os.path.abspath(PAGE))
        self.driver.execute_async_script(
            "const done = arguments[0]; window.pixloomReady.then(() => done(true));")
        self.downloads_asked = 0

    # ---- Helpers --------------------------------------------------------------

    def fixture(self, name, data):
        path = os.path.join(self.files, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def set_options(self, memory=1, casio=False, black_to_blue=False,
                    creator="Creator: unknown.", fit=0, dither=0, look=0):
        self.driver.execute_script("""
            const [memory, casio, b2b, creator, fit, dither, look] = arguments;
            const $ = (id) => document.getElementById(id);
            $('memory').value = String(memory);
            $('palette-casio').checked = casio;
            $('palette-windows').checked = !casio;
            $('black-to-blue').checked = b2b;
            $('creator').value = creator;
            $('fit').value = String(fit);
            $('dither').value = String(dither);
            $('look').value = String(look);
            $('memory').dispatchEvent(new Event('change'));
        """, memory, casio, black_to_blue, creator, fit, dither, look)
        for job in ("bitmap", "import"):
            # The bitmap shown may have colours the new palette lacks.
            if self.wait_state(job, allow_idle=True) == "asking":
                self.driver.find_element(By.ID, "question-abort").click()
                self.wait_state(job, leaving="asking")

    def state(self, job):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0] + '-job').dataset.state || ''", job)

    def wait_state(self, job, allow_idle=False, timeout=60, leaving=None):
        """Waits for the job to come to a result; with `leaving`, for one
        other than that state (the page answers a click on its own time)."""
        end = time.time() + timeout
        while time.time() < end:
            s = self.state(job)
            if s != leaving and (s in ("done", "refused", "aborted", "asking")
                                 or (allow_idle and s == "")):
                return s
            time.sleep(0.05)
        self.fail(f"{job}: no result in {timeout} s (state {self.state(job)!r}): "
                  f"{self.driver.get_log('browser')}")

    def give(self, job, path, how):
        """Gives `path` to a job through its file input or a drop, and waits
        for what the page makes of it."""
        self.driver.execute_script(
            "document.getElementById(arguments[0] + '-job').dataset.state = 'given'", job)
        if how == "input":
            self.driver.find_element(By.ID, job + "-file").send_keys(path)
        else:
            self.drop_on(f"#{job}-drop", path, near_right_edge=True)
        return self.wait_state(job)

    def drop_on(self, selector, path, near_right_edge=False):
        """Drops `path` on the page's first `selector`: on its middle, or
        8 pixels in from its right edge."""
        x, y = self.driver.execute_script("""
            const [selector, nearRight] = arguments;
            const place = document.querySelector(selector);
            place.scrollIntoView({block: 'center'});
            const r = place.getBoundingClientRect();
            return [nearRight ? r.x + r.width - 8 : r.x + r.width / 2, r.y + r.height / 2];""",
            selector, near_right_edge)
        data = {"items": [], "files": [path], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent",
                                        {"type": kind, "x": x, "y": y, "data": data})

    def message(self, job):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0] + '-message').textContent", job)

    def links(self, job):
        return self.driver.execute_script("""
            return [...document.querySelectorAll('#' + arguments[0] + '-result a.download')]
                .map((a) => a.download);""", job)

    def download(self, job, name):
        """Clicks the job's link that downloads `name`; the file's bytes."""
        self.assertLess(self.downloads_asked, self.DOWNLOADS_PER_DOCUMENT,
                        "more downloads than Chromium starts from one document in a "
                        "burst: open the page anew for this case")
        self.downloads_asked += 1
        for entry in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, entry))
        link = self.driver.find_element(
            By.CSS_SELECTOR, f"#{job}-result a.download[download='{name}']")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", link)
        link.click()
        path = os.path.join(self.downloads, name)
        end = time.time() + 20
        while time.time() < end:
            if os.path.exists(path) and not any(e.endswith(".crdownload")
                                                for e in os.listdir(self.downloads)):
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.05)
        self.fail(f"{name} was not downloaded: {os.listdir(self.downloads)}")

    def cli(self, *args, inputs=()):
        """Runs pixloom-cli in a folder of its own with copies of `inputs`;
        the folder."""
        folder = tempfile.mkdtemp(dir=self.work)
        for path in inputs:
            shutil.copy(path, folder)
        result = subprocess.run([os.path.abspath(CLI), *args], cwd=folder,
                                stdin=subprocess.DEVNULL, capture_output=True, check=False)
        self.cli_errors = result.stderr.decode()
        return folder

    def read(self, folder, name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def assert_responsive(self):
        # A script call comes back: the page is not stuck in a long task.
        self.assertEqual(self.driver.execute_script("return 6 * 7"), 42)
        self.assertEqual(self.driver.execute_script(
            "return document.body.dataset.ready"), "true")


class Page(PageCase):
    """The three jobs, and the page around them."""

    # ---- Bitmap to picture file -------------------------------------------------

    def test_bitmap_to_picture_file_as_to_cat_writes_it(self):
        sample = SAMPLE
        mine = self.fixture("stripes.bmp", bitmap4(windows_bitmap))
        casio = self.fixture("casio.bmp", bitmap4(casio_bitmap))
        cases = [
            # (file, memory, casio, black to blue, creator, how)
            (sample, 1, False, False, "Creator: unknown.", "input"),
            (sample, 3, False, True, "Ana Müller, 2026", "drop"),
            (casio, 6, True, True, "", "input"),
            (mine, 2, False, False, "x" * 60, "drop"),
        ]
        for path, memory, casio, b2b, creator, how in cases:
            with self.subTest(file=os.path.basename(path), memory=memory, how=how):
                self.set_options(memory=memory, casio=casio, black_to_blue=b2b, creator=creator)
                self.assertEqual(self.give("bitmap", path, how), "done", self.message("bitmap"))
                name = os.path.splitext(os.path.basename(path))[0] + ".Cat"
                self.assertEqual(self.links("bitmap"), [name])
                got = self.download("bitmap", name)
                args = ["to-cat", "-y", "-m", str(memory), "--creator", creator,
                        "--palette", "casio" if casio else "windows",
                        os.path.basename(path)]
                if b2b:
                    args.insert(1, "--black-to-blue")
                want = self.read(self.cli(*args, inputs=[path]), name)
                self.assertEqual(masked(got), masked(want))
                self.assertRegex(got.decode("utf-8"), r"Time and date of conversion: \S")

    def test_bitmap_refusals_show_the_windows_texts(self):
        good = bitmap4(windows_bitmap)
        wrong_size = bytearray(good)
        wrong_size[18:22] = struct.pack("<i", 100)
        compressed = bytearray(good)
        compressed[30] = 2
        deep = bytearray(good)
        deep[28] = 8
        cases = [
            ("notbmp.bmp", b"XY" + good[2:],
             "Inputfile is not a valid windows bitmap."),
            ("compressed.bmp", bytes(compressed),
             "Can't read compressed Bitmaps.\rPlease use RGB encoding."),
            ("size.bmp", bytes(wrong_size),
             "InputFile has not the right image size.\rSize must be 128 X 64.\r"
             "Current size: 100 X 64."),
            ("deep.bmp", bytes(deep),
             "InputFile has not the right color depth.\rColor depth must 4 bit. (16 colors)"),
            ("short.bmp", good[:3000],
             "Inputfile is too short.\rA 128 X 64 bitmap with 16 colors needs 4214 bytes."),
            ("big.bmp", good + bytes(60_000),
             "Can't open file:\rIt exeeds buffer.\r(File to big)"),
        ]
        self.set_options()
        for i, (name, data, text) in enumerate(cases):
            with self.subTest(name=name):
                how = "input" if i % 2 == 0 else "drop"
                self.assertEqual(self.give("bitmap", self.fixture(name, data), how), "refused")
                self.assertEqual(self.message("bitmap"), text.replace("\r", "\n"))
                self.assertEqual(self.links("bitmap"), [])

    def test_invalid_colours_are_asked_about_in_the_page(self):
        path = self.fixture("invalid.bmp", bitmap4(invalid_bitmap))
        self.set_options(memory=4)
        for answer, how in (("abort", "input"), ("ignore", "drop")):
            with self.subTest(answer=answer):
                self.assertEqual(self.give("bitmap", path, how), "asking")
                dialog = self.driver.find_element(By.ID, "question")
                self.assertTrue(dialog.get_attribute("open") is not None)
                self.assertEqual(
                    self.driver.find_element(By.ID, "question-text").text,
                    "This bitmap contains one or more invalid colors.\n"
                    "Try the other palette under \"Palette of the bitmaps\" in the options "
                    "above, or give the bitmap to \"Any picture → picture file\", which "
                    "reads it by its colours.\n"
                    "- Choose 'ignore' to convert these colors to white.")
                self.driver.find_element(By.ID, "question-" + answer).click()
                state = self.wait_state("bitmap", leaving="asking")
                if answer == "abort":
                    self.assertEqual(state, "aborted")
                    self.assertEqual(self.links("bitmap"), [])
                    continue
                self.assertEqual(state, "done")
                got = self.download("bitmap", "invalid.Cat")
                want = self.read(self.cli("to-cat", "-m", "4", "--ignore-invalid",
                                          "invalid.bmp", inputs=[path]), "invalid.Cat")
                self.assertEqual(masked(got), masked(want))

    # ---- Picture file or backup to bitmaps -----------------------------------

    def test_picture_files_and_backups_to_bitmaps_as_to_bmp_writes_them(self):
        sample_cat = self.read(self.cli("to-cat", "-m", "2", "pixloom-sample.bmp",
                                        inputs=[SAMPLE]), "pixloom-sample.Cat")
        with open(CORNERS, "rb") as f:
            two = self.fixture("two.cat", f.read() + sample_cat)
        cases = [(CORNERS, "input", 1), (two, "drop", 2), (BACKUP, "input", 6),
                 (BACKUP, "drop", 6)]
        for path, how, count in cases:
            with self.subTest(file=os.path.basename(path), how=how):
                self.open_page()  # up to seven downloads a case
                self.assertEqual(self.give("picture", path, how), "done", self.message("picture"))
                folder = self.cli("to-bmp", "-y", os.path.basename(path), inputs=[path])
                names = sorted(n for n in os.listdir(folder) if n.endswith(".bmp"))
                self.assertEqual(len(names), count)
                self.assertEqual(sorted(self.links("picture")),
                                 sorted(names + ([os.path.splitext(os.path.basename(path))[0] +
                                                  ".zip"] if count > 1 else [])))
                self.assertEqual(self.driver.execute_script(
                    "return document.querySelectorAll('#picture-result canvas').length"),
                    2 * count)
                for name in names:
                    self.assertEqual(self.download("picture", name), self.read(folder, name))
                if count > 1:
                    archive = zipfile.ZipFile(io.BytesIO(self.download(
                        "picture", os.path.splitext(os.path.basename(path))[0] + ".zip")))
                    self.assertIsNone(archive.testzip())
                    self.assertEqual(sorted(archive.namelist()), names)
                    for name in names:
                        self.assertEqual(archive.read(name), self.read(folder, name))

    def test_picture_refusals_show_the_windows_texts(self):
        cases = [
            ("none.cat", b"no picture here\r\n", "File doesn't contain a .Cat picture."),
            ("nobackup.cat", b"%Header Record\r\nData Name:Backup\r\nx\r\n",
             "This is not a valid backup."),
            ("badpair.cat", b"Data Name:Backup\r\n%Data Record\r\n0A0G11\r\nlast\r\n",
             "'$0G' is not a valid integer value."),
            ("bigbackup.cat", b"Data Name:Backup\r\n%Data Record\r\n" +
             (b"00" * 32 + b"\r\n") * 4100 + b"last\r\n",
             "File exeeds buffer. procedure stopped."),
            ("big.cat", b"Color:1\r\n" + b"0" * 140_000,
             "Can't open file:\rIt exeeds buffer.\r(File to big)"),
        ]
        for i, (name, data, text) in enumerate(cases):
            with self.subTest(name=name):
                how = "input" if i % 2 == 0 else "drop"
                self.assertEqual(self.give("picture", self.fixture(name, data), how), "refused")
                self.assertEqual(self.message("picture"), text.replace("\r", "\n"))
                self.assertEqual(self.links("picture"), [])

    # ---- Any picture to picture file -------------------------------------------

    def test_png_import_as_import_writes_it(self):
        path = self.fixture("photo.png", png(220, 110, photo_png_pixel))
        cases = [
            # (fit, dither, look, memory, how)
            (0, 0, 0, 1, "input"),
            (1, 1, 1, 5, "drop"),
            (2, 2, 0, 3, "input"),
            (0, 1, 1, 2, "drop"),
            (1, 0, 0, 6, "input"),
        ]
        fits, dithers, looks = ("letterbox", "crop", "stretch"), ("diffusion", "ordered", "none"), \
            ("bitmap", "calculator")
        for fit, dither, look, memory, how in cases:
            with self.subTest(fit=fits[fit], dither=dithers[dither], look=looks[look], how=how):
                self.set_options(memory=memory, fit=fit, dither=dither, look=look,
                                 creator="Import test")
                self.assertEqual(self.give("import", path, how), "done", self.message("import"))
                args = ["--fit", fits[fit], "--dither", dithers[dither], "--look", looks[look]]
                folder = self.cli("import", "-y", "-m", str(memory), "--creator", "Import test",
                                  *args, "photo.png", inputs=[path])
                self.assertEqual(masked(self.download("import", "photo.Cat")),
                                 masked(self.read(folder, "photo.Cat")))
                folder = self.cli("import", "-y", "--bmp", *args, "photo.png", inputs=[path])
                self.assertEqual(self.download("import", "photo.bmp"),
                                 self.read(folder, "photo.bmp"))

    def test_import_preview_follows_the_options(self):
        path = self.fixture("preview.png", png(200, 100, photo_png_pixel))
        self.set_options(fit=0, dither=0)
        self.give("import", path, "input")

        def drawn():
            return self.driver.execute_script("""
                const c = document.querySelector('#import-result canvas');
                return Array.from(c.getContext('2d').getImageData(0, 0, 128, 64).data
                    .filter((v, i) => i % 4 === 0)).join(',');""")
        before = drawn()
        self.set_options(fit=1, dither=2)
        self.assertEqual(self.state("import"), "done")
        self.assertNotEqual(drawn(), before)
        folder = self.cli("import", "--fit", "crop", "--dither", "none", "--bmp", "preview.png",
                          inputs=[path])
        self.assertEqual(self.download("import", "preview.bmp"), self.read(folder, "preview.bmp"))

    def test_other_formats_import(self):
        image = Image.new("RGB", (160, 90))
        image.putdata([((x * 3) % 256, (y * 5) % 256, 128) for y in range(90) for x in range(160)])
        cases = []
        for fmt, ext in (("JPEG", "jpg"), ("GIF", "gif"), ("WEBP", "webp"), ("BMP", "bmp")):
            data = io.BytesIO()
            image.save(data, fmt)
            cases.append((self.fixture("any." + ext, data.getvalue()), ext))
        self.set_options(memory=2)
        for i, (path, ext) in enumerate(cases):
            with self.subTest(format=ext):
                how = "input" if i % 2 == 0 else "drop"
                self.assertEqual(self.give("import", path, how), "done", self.message("import"))
                got = self.download("import", "any.Cat")
                self.assertIn(b"Data Name:Picture2\r\n", got)
                self.assertEqual(len(masked(got)), len(masked(self.read(
                    self.cli("import", "-m", "2", os.path.basename(path), inputs=[path]),
                    "any.Cat"))))
                if ext in ("gif", "bmp"):  # lossless, and decoded alike
                    self.assertEqual(masked(got), masked(self.read(
                        self.cli("import", "-y", "-m", "2", os.path.basename(path),
                                 inputs=[path]), "any.Cat")))

    def test_jpeg_orientation_is_applied(self):
        # A wide picture, left half red, stored turned a quarter: the EXIF
        # orientation 6 says to turn it back, so the page sees it tall.
        image = Image.new("RGB", (60, 120), (255, 255, 255))
        image.paste((220, 0, 0), (0, 0, 60, 60))
        exif = Image.Exif()
        exif[0x0112] = 6
        data = io.BytesIO()
        image.save(data, "JPEG", quality=95, exif=exif.tobytes())
        path = self.fixture("turned.jpg", data.getvalue())
        self.set_options(fit=2, dither=2)
        self.assertEqual(self.give("import", path, "input"), "done")
        # Turned clockwise, the red top half becomes the right half.
        colours = self.driver.execute_script("""
            const c = document.querySelector('#import-result canvas');
            const d = c.getContext('2d').getImageData(0, 0, 128, 64).data;
            const at = (x, y) => [d[4 * (y * 128 + x)], d[4 * (y * 128 + x) + 1]];
            return [at(20, 32), at(108, 32)];""")
        self.assertEqual(colours[0], [255, 255])  # white on the left
        self.assertEqual(colours[1][1], 0)  # red on the right

    def test_large_jpegs_are_decoded_smaller_and_fitted_as_import_fits_them(self):
        # Large enough that the fitting asks for an eighth (letterbox) or a
        # quarter (crop): the page then decodes the JPEG that much smaller,
        # as pixloom-cli does, and fits the smaller picture in the place and
        # at the scale of the whole one. Fields of the four colours, without
        # dither: a picture fitted a pixel off, or turned otherwise, differs
        # along every edge between them; the two decoders round apart only
        # here and there.
        def photo(width, height):
            image = Image.new("RGB", (width, height), (255, 255, 255))
            colours = ((220, 0, 0), (0, 0, 230), (0, 128, 0))
            for i, colour in enumerate(colours):
                image.paste(colour, (width * (2 * i + 1) // 7, height * i // 4,
                                     width * (2 * i + 2) // 7, height * (i + 2) // 4))
            return image
        cases = [
            # (name, stored size, EXIF orientation, fit)
            ("wide", (2100, 1030), None, 0),
            ("wide_crop", (2100, 1030), None, 1),
            ("turned", (1030, 2100), 6, 0),
        ]
        fits = ("letterbox", "crop", "stretch")
        for name, size, orientation, fit in cases:
            with self.subTest(name=name):
                image = photo(*size)
                data = io.BytesIO()
                if orientation is None:
                    image.save(data, "JPEG", quality=92)
                else:
                    exif = Image.Exif()
                    exif[0x0112] = orientation
                    image.save(data, "JPEG", quality=92, exif=exif.tobytes())
                path = self.fixture(name + ".jpg", data.getvalue())
                self.set_options(fit=fit, dither=2)
                self.assertEqual(self.give("import", path, "input"), "done",
                                 self.message("import"))
                got = self.download("import", name + ".bmp")
                if orientation is None:
                    want = self.read(self.cli("import", "-y", "--bmp", "--fit", fits[fit],
                                              "--dither", "none", name + ".jpg",
                                              inputs=[path]), name + ".bmp")
                else:  # pixloom-cli does not turn it: give it the turned picture
                    upright = io.BytesIO()
                    image.transpose(Image.Transpose.ROTATE_270).save(upright, "JPEG",
                                                                     quality=92)
                    turned = self.fixture(name + "_upright.jpg", upright.getvalue())
                    want = self.read(self.cli("import", "-y", "--bmp", "--fit", fits[fit],
                                              "--dither", "none", name + "_upright.jpg",
                                              inputs=[turned]), name + "_upright.bmp")
                self.assertEqual(len(got), len(want))
                pixels = got[118:]  # 4 bits a pixel, after the headers and palette
                differ = sum((((a ^ b) & 0x0F) != 0) + (((a ^ b) & 0xF0) != 0)
                             for a, b in zip(pixels, want[118:]))
                self.assertLessEqual(differ, 24, f"{differ} pixels differ")

    def test_import_refusals(self):
        with open(os.path.join(IMPORT_DATA, "png_rgb8.png"), "rb") as f:
            good = f.read()
        cases = [
            ("text.png", b"just some text, no picture at all"),
            ("empty.png", b""),
            (os.path.join(IMPORT_DATA, "huge.png"), None),
            ("damaged.png", good[:33] + b"\0\0\0\x20IDAT" + b"\x55" * 40),
        ]
        for i, (name, data) in enumerate(cases):
            with self.subTest(name=os.path.basename(name)):
                path = name if data is None else self.fixture(name, data)
                how = "input" if i % 2 == 0 else "drop"
                self.assertEqual(self.give("import", path, how), "refused")
                self.cli("import", os.path.basename(path), inputs=[path])
                cli_text = self.cli_errors.strip().split(": ", 2)[2]
                if cli_text.startswith("Damaged PNG picture: "):
                    # The reason is the decoder's own: libpng's or the browser's.
                    self.assertEqual(self.message("import"),
                                     "Damaged PNG picture: the browser cannot decode it.")
                else:
                    self.assertEqual(self.message("import"), cli_text)
                self.assert_responsive()

    # ---- Large files, options, no requests -------------------------------------

    def test_fifty_megabytes_of_no_picture_are_refused_promptly(self):
        path = os.path.join(self.files, "noise.bin")
        with open(path, "wb") as f:
            f.write(os.urandom(50 << 20))
        too_big = "Can't open file:\nIt exeeds buffer.\n(File to big)"
        cases = [("bitmap", "input", too_big), ("picture", "drop", too_big),
                 ("import", "input", "Not a PNG, JPEG, GIF, BMP or WebP picture.")]
        for job, how, text in cases:
            with self.subTest(job=job):
                self.assertEqual(self.give(job, path, how), "refused")
                self.assertEqual(self.message(job), text)
                self.assert_responsive()

    def test_options_are_kept_across_a_reload(self):
        self.set_options(memory=5, casio=True, black_to_blue=True, creator="Kept ✓", fit=2,
                         dither=1, look=1)
        self.open_page()
        got = self.driver.execute_script("""
            const $ = (id) => document.getElementById(id);
            return [$('memory').value, $('palette-casio').checked, $('black-to-blue').checked,
                    $('creator').value, $('fit').value, $('dither').value, $('look').value];""")
        self.assertEqual(got, ["5", True, True, "Kept ✓", "2", "1", "1"])

    def test_the_page_makes_no_request(self):
        self.driver.get_log("performance")  # what came before
        self.open_page()
        self.set_options()
        self.give("bitmap", SAMPLE, "input")
        self.give("picture", BACKUP, "drop")
        self.give("import", self.fixture("req.png", png(40, 30, photo_png_pixel)), "input")
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        outside = [u for u in urls if not u.startswith(("file:", "blob:"))]
        self.assertEqual(outside, [])
        self.assertTrue(any(u.startswith("file:") for u in urls))  # the log works

    # ---- The page at work, where a drop goes, the focus after a question --------

    def test_a_long_import_shows_its_work_and_the_page_answers_meanwhile(self):
        # 16 million pixels: decoding and fitting take many turns of the page's
        # event loop. What the job shows is written down in the page at each
        # change, so that every state is seen, however fast the machine.
        size = (4000, 4000)
        image = Image.merge("RGB", [Image.linear_gradient("L").resize(size),
                                    Image.radial_gradient("L").resize(size),
                                    Image.linear_gradient("L").rotate(90).resize(size)])
        data = io.BytesIO()
        image.save(data, "PNG", compress_level=1)
        path = self.fixture("long.png", data.getvalue())
        want = self.read(self.cli("import", "--bmp", "long.png", inputs=[path]), "long.bmp")
        cases = [
            # (where the browser decodes, the page's setup before); the page's
            # own way last, so that the page is left as it opens
            ("on the page's thread, the worker refused",
             "window.Worker = function () { throw new DOMException('no', 'SecurityError'); };"),
            ("in a worker", ""),
        ]
        for where, setup in cases:
            with self.subTest(decoded=where):
                self.open_page()
                self.set_options()
                self.driver.execute_script(setup + """
                    const $ = (id) => document.getElementById(id);
                    const job = $('import-job'), message = $('import-message');
                    const bar = $('import-progress');
                    const seen = window.pixloomSeen = [];
                    new MutationObserver(() => seen.push({
                      state: job.dataset.state, busy: job.getAttribute('aria-busy'),
                      message: message.textContent, role: message.getAttribute('role'),
                      progress: !bar || bar.hidden ? null
                        : bar.hasAttribute('value') ? bar.value : 'some',
                    })).observe(job, {attributes: true, childList: true, characterData: true,
                                      subtree: true});""")
                self.driver.find_element(By.ID, "import-file").send_keys(path)
                answered = []  # the job's state at each script call, until its result
                while not answered or answered[-1] not in ("done", "refused"):
                    answered.append(self.state("import"))
                    self.assertLess(len(answered), 20000, "no result")
                    time.sleep(0.01)
                self.assertEqual(answered[-1], "done", self.message("import"))
                self.assertIn("busy", answered)  # answered before the import was done
                seen = self.driver.execute_script("return window.pixloomSeen")
                states = [s["state"] for s in seen]
                self.assertIn("done", states)
                busy = seen[:states.index("done")]
                named = [s for s in busy if "long.png" in s["message"]]
                self.assertTrue(named, busy)
                self.assertTrue(all(s["role"] == "status" for s in named), named)
                self.assertTrue(all(s["state"] == "busy" and s["busy"] == "true" for s in busy),
                                busy)
                self.assertIn("some", [s["progress"] for s in busy])  # while it decodes
                self.assertTrue([s for s in busy if s["progress"] not in (None, "some") and
                                 0 < s["progress"] < 1], busy)  # while it fits
                self.assertEqual(self.message("import"), "long.Cat is ready: picture memory 1.")
                self.assertEqual(seen[-1]["progress"], None)
                self.assertEqual(seen[-1]["busy"], "false")
                self.assertEqual(self.download("import", "long.bmp"), want)

    def test_a_drop_goes_to_the_job_for_its_kind_wherever_it_lands(self):
        photo = io.BytesIO()
        Image.new("RGB", (160, 90), (200, 30, 30)).save(photo, "BMP")
        with open(SAMPLE, "rb") as f:
            upper = self.fixture("UPPER.BMP", f.read())
        photo_bmp = self.fixture("photo.bmp", photo.getvalue())
        photo_png = self.fixture("drop.png", png(40, 30, photo_png_pixel))
        notes = self.fixture("notes.txt", b"no picture at all")
        cases = [
            # (file, where it lands, the job it goes to, that job's result, its message)
            (CORNERS, "#bitmap-drop", "picture", "done", "1 bitmap from corners.cat."),
            (CORNERS, "#import-drop", "picture", "done", "1 bitmap from corners.cat."),
            (BACKUP, "header", "picture", "done", "6 bitmaps from backup.cat."),
            (SAMPLE, "#picture-drop", "bitmap", "done",
             "pixloom-sample.Cat is ready: picture memory 1."),
            (upper, "#options-section", "bitmap", "done", "UPPER.Cat is ready: picture memory 1."),
            (photo_bmp, "#picture-drop", "bitmap", "refused",
             "InputFile has not the right image size.\nSize must be 128 X 64.\n"
             "Current size: 160 X 90."),
            (photo_bmp, "#import-drop", "import", "done",
             "photo.Cat is ready: picture memory 1."),
            (photo_png, "#bitmap-drop", "import", "done", "drop.Cat is ready: picture memory 1."),
            (photo_png, "#picture-heading", "import", "done",
             "drop.Cat is ready: picture memory 1."),
            # Of no kind by its name: the job it lands on, elsewhere the import job.
            (notes, "#bitmap-drop", "bitmap", "refused",
             "Inputfile is not a valid windows bitmap."),
            (notes, "#picture-job .hint", "picture", "refused",
             "File doesn't contain a .Cat picture."),
            (notes, "header", "import", "refused", "Not a PNG, JPEG, GIF, BMP or WebP picture."),
        ]
        self.set_options()
        jobs = ("bitmap", "picture", "import")
        for path, where, job, state, text in cases:
            with self.subTest(file=os.path.basename(path), where=where):
                # Every job marked, to see that the others are left alone;
                # their states are put back after.
                before = [self.state(j) for j in jobs]
                mark = """
                    arguments[0].forEach((state, i) => document.getElementById(
                        ['bitmap', 'picture', 'import'][i] + '-job').dataset.state = state);"""
                self.driver.execute_script(mark, ["given"] * 3)
                try:
                    self.drop_on(where, path)
                    self.assertEqual(self.wait_state(job, leaving="given"), state)
                    self.assertEqual(self.message(job), text)
                    self.assertEqual([self.state(j) for j in jobs],
                                     [state if j == job else "given" for j in jobs])
                finally:
                    now = [self.state(j) for j in jobs]
                    self.driver.execute_script(
                        mark, [b if n == "given" else n for n, b in zip(now, before)])

    def test_the_focus_goes_back_after_the_question(self):
        invalid = self.fixture("invalid.bmp", bitmap4(invalid_bitmap))
        stripes = self.fixture("stripes.bmp", bitmap4(windows_bitmap))
        cases = [
            # (how the question came, the answer, where the focus goes)
            ("input", "abort", "bitmap-file"),
            ("drop", "ignore", "bitmap-file"),
            ("drop", "abort", "bitmap-file"),
            # The palette changed under a bitmap shown: the focus stays there.
            ("palette", "abort", "palette-casio"),
        ]
        for how, answer, focus in cases:
            with self.subTest(how=how, answer=answer):
                self.set_options()
                self.driver.execute_script("document.activeElement.blur()")
                if how == "palette":
                    self.assertEqual(self.give("bitmap", stripes, "input"), "done")
                    self.driver.find_element(By.ID, "palette-casio").click()
                    self.assertEqual(self.wait_state("bitmap", leaving="done"), "asking")
                else:
                    self.assertEqual(self.give("bitmap", invalid, how), "asking")
                self.driver.find_element(By.ID, "question-" + answer).click()
                self.wait_state("bitmap", leaving="asking")
                self.assertEqual(self.driver.execute_script(
                    "return document.activeElement.id"), focus)

    def test_a_creator_with_line_breaks_cannot_reach_a_picture_file(self):
        # The creator box is one line of text: the browser takes the line
        # breaks out of what is pasted into it, or was stored; the picture
        # file then passes `pixloom-cli check`.
        cases = [("pasted", "Ana\nMüller\r\n2026"), ("stored", "Ana\r\nMüller\n2026")]
        for how, creator in cases:
            with self.subTest(how=how):
                self.set_options(creator="")
                if how == "pasted":
                    self.driver.find_element(By.ID, "creator").click()
                    self.driver.execute_cdp_cmd("Input.insertText", {"text": creator})
                else:
                    self.driver.execute_script("""
                        const o = JSON.parse(localStorage.getItem('pixloom.options'));
                        o.creator = arguments[0];
                        localStorage.setItem('pixloom.options', JSON.stringify(o));""", creator)
                    self.open_page()
                self.assertEqual(self.give("bitmap", SAMPLE, "drop"), "done")
                got = self.download("bitmap", "pixloom-sample.Cat")
                self.assertTrue(got.split(b"\r\n")[-2].startswith(b"Ana"), got[-80:])
                written = self.fixture("creator.Cat", got)
                result = subprocess.run([os.path.abspath(CLI), "check", written],
                                        capture_output=True, text=True, check=False)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


def main():
    global PAGE, CLI
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=PAGE)
    parser.add_argument("--cli", default=CLI)
    args, rest = parser.parse_known_args()
    PAGE, CLI = os.path.abspath(args.page), os.path.abspath(args.cli)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
