#!/usr/bin/python3
"""The page's speed, in headless Chromium, against the native program:

1. a warm bitmap to picture file conversion through the page's module,
   against the same call built natively (bench/web_native_timing.cpp, with
   the same sources, g++ -O3), both in memory;
2. the page opened from disk until it is ready, against an empty page of
   the same size;
3. the import of a 4000 x 3000 JPEG in the page (the file given to the
   picture file ready), against `pixloom-cli import` of it, whole process;
4. the import's reduction of a fitted 128 x 64 picture to the four colours
   (error diffusion, the page's default), the call the live preview makes,
   in the page's module (on the page's own thread, as the page calls it)
   against the same call built natively, on the same fitted pictures: a
   photograph, a gradient, a flat yellow the four cannot mix and a line
   drawing; the first reduction after the browser starts (the engine's
   first, quick code); and the page's whole preview step when the dither
   changes to error diffusion (the change to the picture drawn and its
   files ready).

  /usr/bin/python3 bench/web_bench.py [--page build-web/pixloom.html]
      [--cli build/cli/pixloom-cli] [--rounds N] [--reduction-only]
--reduction-only times 4. alone (no pixloom-cli needed).
Outside CI; the two cores are shared, so medians of several rounds.
"""
import argparse
import base64
import glob
import io
import os
import random
import statistics
import subprocess
import tempfile
import time

from PIL import Image, ImageDraw, ImageFilter
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync")
SAMPLE = os.path.join(ROOT, "examples", "pixloom-sample.bmp")
HOPPER = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"


def native_program(work):
    sources = [s for folder in ("model", "runs", "files", "system")
               for s in glob.glob(os.path.join(ROOT, "core", folder, "*.cpp"))
               if not any(k in s for k in ("_posix", "_win32", "win32_", "same_file"))]
    sources += [os.path.join(ROOT, "core", "system", n) for n in ("system_clock_posix.cpp",
                                                                  "system_text_posix.cpp")]
    sources += [os.path.join(ROOT, "core", "import", n + ".cpp")
                for n in ("decode", "decoder", "fit", "import_run", "reduce")]
    sources += [os.path.join(ROOT, "web", n) for n in ("browser_formats.cpp", "pixloom_web.cpp")]
    # As the WebAssembly is linked: the library's objects in an archive, so
    # that only what the calls reach is taken (as wasm-ld does, sections
    # the calls never reach are dropped).
    flags = ["g++", "-std=c++20", "-O3", "-DNDEBUG", "-ffunction-sections", "-fdata-sections",
             "-Wl,--gc-sections", "-I" + ROOT,
             '-DPIXLOOM_FEEDBACK_ADDRESS="pixloom@example.invalid"',
             '-DPIXLOOM_DEFAULT_CREATOR="Creator: unknown."', '-DPIXLOOM_VERSION="bench"']
    objects = []
    for i, source in enumerate(sources):
        objects.append(os.path.join(work, f"{i}.o"))
        subprocess.run([*flags, "-c", source, "-o", objects[-1]], check=True)
    archive = os.path.join(work, "libweb.a")
    subprocess.run(["ar", "rcs", archive, *objects], check=True)
    program = os.path.join(work, "web_native_timing")
    subprocess.run([*flags, os.path.join(ROOT, "bench", "web_native_timing.cpp"), archive,
                    "-o", program], check=True)
    return program


def native_conversion(program, rounds):
    out = subprocess.run([program, SAMPLE, str(rounds)], check=True, capture_output=True,
                         text=True).stdout
    return [float(v) for v in out.split()]


def reduction_pictures(work):
    """The pictures the reduction is timed on, as RGBA, and where each is
    kept for the native side: (name, width, height, path), and the
    photograph's file for the preview. All but the photograph are 128 x 64,
    which the fitting passes through as they are; the photograph is fitted
    by the module's own fitting on both sides."""
    pictures = []
    photograph = HOPPER

    def keep(name, image):
        path = os.path.join(work, name + ".rgba")
        with open(path, "wb") as f:
            f.write(image.convert("RGBA").tobytes())
        pictures.append((name, image.width, image.height, path))

    if os.path.exists(HOPPER):
        keep("photograph", Image.open(HOPPER))
    else:  # without matplotlib's sample data, a blurred noise stands in
        random.seed(11)
        small = Image.new("RGB", (40, 30))
        small.putdata([(random.randrange(256), random.randrange(256), random.randrange(256))
                       for _ in range(40 * 30)])
        photograph = os.path.join(work, "photograph.jpg")
        small.resize((640, 480), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2)).save(
            photograph, "JPEG", quality=90)
        keep("photograph", Image.open(photograph))
    gradient = Image.new("RGB", (128, 64))
    gradient.putdata([(2 * x, 4 * y, 255 - 2 * x) for y in range(64) for x in range(128)])
    keep("gradient", gradient)
    keep("flat yellow", Image.new("RGB", (128, 64), (255, 255, 0)))
    drawing = Image.new("RGB", (128, 64), "white")
    pen = ImageDraw.Draw(drawing)
    pen.rectangle((4, 4, 60, 40), outline="black", width=2)
    pen.ellipse((70, 8, 120, 58), outline=(200, 0, 0), width=3)
    pen.line((0, 63, 127, 20), fill=(0, 90, 0), width=1)
    pen.line((10, 50, 60, 10), fill="black", width=2)
    pen.text((8, 46), "Pixloom", fill="black")
    keep("line drawing", drawing)
    return pictures, photograph


def native_reduction(program, picture, rounds, calls, one_core=False):
    """As page_reduction, natively; with `one_core`, the process held to one
    of the machine's cores, as the page's module has one thread."""
    _, width, height, path = picture
    core = min(os.sched_getaffinity(0))
    out = subprocess.run([program, "--reduce", str(rounds), str(calls), str(width), str(height),
                          path], check=True, capture_output=True, text=True,
                         preexec_fn=(lambda: os.sched_setaffinity(0, {core})) if one_core
                         else None).stdout.split()
    return [float(v) for v in out[:3]] + [out[3]]


def browser(work):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in FLAGS:
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + os.path.join(work, "profile"))
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    return driver


def page_conversion(driver, page, rounds):
    driver.get("file://" + page)
    driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
    with open(SAMPLE, "rb") as f:
        data = list(f.read())
    return driver.execute_script("""
        const [bytes, rounds] = arguments;
        const core = window.pixloomCore;
        const text = (s) => { const n = core.lengthBytesUTF8(s) + 1; const p = core._malloc(n);
                              core.stringToUTF8(s, p, n); return p; };
        core._pixloom_set_clock(2026, 12, 16, 18, 3, 23, 0, text('12/16/26'), text('18:03:23'), 46);
        const name = text('sample.bmp'), creator = text('Creator: unknown.');
        const input = new Uint8Array(bytes);
        const times = [];
        // Warm: the engine compiles hot functions again, optimised, once used
        // enough; in Chromium 156 that takes some 15,000 calls.
        for (let r = -15; r < rounds; ++r) {
          const calls = 1000;
          const start = performance.now();
          for (let i = 0; i < calls; ++i) {
            const at = core._pixloom_input(input.length);
            core.HEAPU8.set(input, at);
            if (core._pixloom_to_cat(name, 3, 0, 0, creator, 0) !== 0) throw 'refused';
          }
          if (r >= 0) times.push(1000 * (performance.now() - start) / calls);
        }
        times.sort((a, b) => a - b);
        return [times[times.length >> 1], times[0]];""", data, rounds)


def page_reduction(driver, page, picture, rounds, calls):
    """The reduction in the page's module, as the page's import preview
    calls it (pixloom_reduce, on the page's thread: the page has no worker
    for it), in a page opened afresh: the first call, the page's first (but
    for the first page, on the code the browser compiled for the pages
    before), then warm, as native_reduction."""
    _, width, height, path = picture
    with open(path, "rb") as f:
        rgba = base64.b64encode(f.read()).decode()
    driver.get("file://" + page)
    driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
    return driver.execute_script("""
        const [rgba64, width, height, rounds, calls] = arguments;
        const core = window.pixloomCore;
        const rgba = Uint8Array.from(atob(rgba64), (c) => c.charCodeAt(0));
        const at = core._malloc(rgba.length);
        core.HEAPU8.set(rgba, at);
        core._pixloom_fit_begin(width, height, 0);
        core._pixloom_fit_rows(at, width, height);
        core._pixloom_fit_end();
        core._free(at);
        const firstStart = performance.now();
        let p = core._pixloom_reduce(0, 0);
        const first = 1000 * (performance.now() - firstStart);
        const times = [];
        for (let r = -2; r < rounds; ++r) {
          const start = performance.now();
          for (let i = 0; i < calls; ++i) p = core._pixloom_reduce(0, 0);
          if (r >= 0) times.push(1000 * (performance.now() - start) / calls);
        }
        times.sort((a, b) => a - b);
        let hash = 2166136261;
        for (let i = 0; i < 8192; ++i) hash = Math.imul(hash ^ core.HEAPU8[p + i], 16777619) >>> 0;
        return [first, times[times.length >> 1], times[0], hash.toString(16).padStart(8, '0'),
                window.crossOriginIsolated, typeof SharedArrayBuffer !== 'undefined'];""",
        rgba, width, height, rounds, calls)


def preview_times(driver, page, photograph, rounds):
    """The page's live preview: with a photograph imported, the dither
    changed back to error diffusion, from the change to the import's result
    shown again (the reduction, both picture files and the pictures drawn)."""
    driver.get("file://" + page)
    driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
    driver.execute_script("document.getElementById('import-job').dataset.took = ''")
    driver.find_element(By.ID, "import-file").send_keys(photograph)
    end = time.time() + 60
    while (driver.execute_script("return document.getElementById('import-job').dataset.took")
           == "" and time.time() < end):
        time.sleep(0.05)
    if driver.execute_script("return document.getElementById('import-job').dataset.state") \
            != "done":
        raise SystemExit("the page did not import the photograph")
    return driver.execute_async_script("""
        const [rounds, report] = arguments;
        const job = document.getElementById('import-job');
        const dither = document.getElementById('dither');
        // The dither set to `value`, until the import's result is back (its
        // state set busy and then done, in one task when the fitting is kept).
        const change = (value) => new Promise((resolve) => {
          const watch = new MutationObserver(() => {
            if (job.dataset.state === 'done') {
              watch.disconnect();
              resolve(performance.now());
            }
          });
          watch.observe(job, {attributes: true, attributeFilter: ['data-state']});
          dither.value = String(value);
          dither.dispatchEvent(new Event('change'));
        });
        (async () => {
          const times = [];
          for (let r = -2; r < rounds; ++r) {
            await change(1);
            const start = performance.now();
            const done = await change(0);
            if (r >= 0) times.push(done - start);
          }
          times.sort((a, b) => a - b);
          report([times[times.length >> 1], times[0]]);
        })();""", rounds)


def open_times(driver, page, work, rounds):
    empty = os.path.join(work, "empty.html")
    size = os.path.getsize(page)
    head = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>empty</title></head><body>"
    tail = "</body></html>"
    with open(empty, "w") as f:
        f.write(head + "<!--" + "x" * (size - len(head) - len(tail) - 7) + "-->" + tail)
    ours, theirs = [], []
    for _ in range(rounds):
        driver.get("file://" + empty)
        theirs.append(driver.execute_script(
            "const t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd;"))
        driver.get("file://" + page)
        driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
        ours.append(driver.execute_script("""
            const t = performance.getEntriesByType('navigation')[0];
            return Math.max(window.pixloomReadyAt, t.loadEventEnd);"""))
    return statistics.median(ours), statistics.median(theirs)


def big_jpeg(work):
    path = os.path.join(work, "big.jpg")
    random.seed(7)
    small = Image.new("RGB", (400, 300))
    small.putdata([(random.randrange(256), random.randrange(256), random.randrange(256))
                   for _ in range(400 * 300)])
    image = small.resize((4000, 3000), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    image.save(path, "JPEG", quality=90)
    return path


def import_times(driver, page, cli, jpeg, rounds):
    cli_times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run([cli, "import", "-y", "-o", jpeg + ".Cat", jpeg], check=True,
                       stdin=subprocess.DEVNULL)
        cli_times.append(1000 * (time.perf_counter() - start))
    page_times = []
    driver.get("file://" + page)
    driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
    for _ in range(rounds):
        driver.execute_script("document.getElementById('import-job').dataset.took = ''")
        driver.find_element(By.ID, "import-file").send_keys(jpeg)
        end = time.time() + 120
        took = ""
        while not took and time.time() < end:
            time.sleep(0.05)
            took = driver.execute_script(
                "return document.getElementById('import-job').dataset.took")
        if driver.execute_script(
                "return document.getElementById('import-job').dataset.state") != "done":
            raise SystemExit("the page did not import the JPEG")
        page_times.append(float(took))
    return statistics.median(page_times), statistics.median(cli_times)


def print_reduction(pictures, page_reductions, native_reductions, one_core, preview):
    ratios, one_core_ratios = [], []
    for (name, _, _, _), ours, theirs, single in zip(pictures, page_reductions,
                                                     native_reductions, one_core):
        ratios.append(ours[1] / theirs[1])
        one_core_ratios.append(ours[1] / single[1])
        same = "same colours" if ours[3] == theirs[3] == single[3] else \
            f"OTHER COLOURS ({ours[3]} against {theirs[3]}, {single[3]})"
        print(f"reduction of the {name}, warm (median; best): page {ours[1] / 1000:.2f}; "
              f"{ours[2] / 1000:.2f} ms, native {theirs[1] / 1000:.2f}; "
              f"{theirs[2] / 1000:.2f} ms: {ratios[-1]:.2f} x; native on one core "
              f"{single[1] / 1000:.2f} ms: {one_core_ratios[-1]:.2f} x; {same}")
    isolated, shared = page_reductions[0][4], page_reductions[0][5]
    print(f"reduction, the worst picture: {max(ratios):.2f} x (goal 2 x), against native on "
          f"one core {max(one_core_ratios):.2f} x; the page's module runs on one thread "
          f"(cross-origin isolated: {str(isolated).lower()}, "
          f"SharedArrayBuffer: {'yes' if shared else 'no'})")
    # The browser keeps the module's optimised code for the pages opened
    # after the first: only the first picture's first call is the page's
    # first in a browser just started.
    first, first_native = page_reductions[0][0], native_reductions[0][0]
    print(f"first reduction after the browser starts, the {pictures[0][0]}: page "
          f"{first / 1000:.2f} ms, native (first call of its process) "
          f"{first_native / 1000:.2f} ms: {first / first_native:.2f} x")
    print(f"live preview, dither changed to error diffusion (median; best): {preview[0]:.1f}; "
          f"{preview[1]:.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web", "pixloom.html"))
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "cli", "pixloom-cli"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--reduction-only", action="store_true",
                        help="time only the reduction and the preview (4.)")
    args = parser.parse_args()
    page, cli = os.path.abspath(args.page), os.path.abspath(args.cli)
    calls = 10  # reductions a round
    with tempfile.TemporaryDirectory() as work:
        program = native_program(work)
        native = None if args.reduction_only else native_conversion(program, args.rounds)
        pictures, photograph = reduction_pictures(work)
        native_reductions = [native_reduction(program, p, args.rounds, calls) for p in pictures]
        one_core = [native_reduction(program, p, args.rounds, calls, True) for p in pictures]
        jpeg = None if args.reduction_only else big_jpeg(work)
        driver = browser(work)
        try:
            # First, so that the first reduction is the browser's first.
            page_reductions = [page_reduction(driver, page, p, args.rounds, calls)
                               for p in pictures]
            preview = preview_times(driver, page, photograph, args.rounds)
            if not args.reduction_only:
                wasm = page_conversion(driver, page, args.rounds)
                opened, empty = open_times(driver, page, work, args.rounds)
                imported, cli_import = import_times(driver, page, cli, jpeg,
                                                    max(3, args.rounds // 2))
        finally:
            driver.quit()
    if not args.reduction_only:
        print(f"bitmap to picture file, warm, in memory (median; best): page {wasm[0]:.1f}; "
              f"{wasm[1]:.1f} us, native {native[0]:.1f}; {native[1]:.1f} us: "
              f"{wasm[0] / native[0]:.2f}; {wasm[1] / native[1]:.2f} x (goal 2 x)")
        print(f"open to ready: page {opened:.1f} ms, empty page of {os.path.getsize(page)} bytes "
              f"{empty:.1f} ms: {opened / empty:.2f} x (goal 1.5 x)")
        print(f"import of a 4000 x 3000 JPEG: page {imported:.0f} ms, pixloom-cli import "
              f"{cli_import:.0f} ms: {imported / cli_import:.2f} x (goal 2 x)")
    print_reduction(pictures, page_reductions, native_reductions, one_core, preview)


if __name__ == "__main__":
    main()
