#!/usr/bin/python3
"""The page's speed, in headless Chromium, against the native program:

1. a warm bitmap to picture file conversion through the page's module,
   against the same call built natively (bench/web_native_timing.cpp, with
   the same sources, g++ -O3), both in memory;
2. the page opened from disk until it is ready, against an empty page of
   the same size;
3. the import of a 4000 x 3000 JPEG in the page (the file given to the
   picture file ready), against `pixloom-cli import` of it, whole process.

  /usr/bin/python3 bench/web_bench.py [--page build-web/pixloom.html]
      [--cli build/cli/pixloom-cli] [--rounds N]
Outside CI; the two cores are shared, so medians of several rounds.
"""
import argparse
import glob
import io
import os
import random
import statistics
import subprocess
import tempfile
import time

from PIL import Image, ImageFilter
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync")
SAMPLE = os.path.join(ROOT, "examples", "pixloom-sample.bmp")


def native_timing(work, rounds):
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
    out = subprocess.run([program, SAMPLE, str(rounds)], check=True, capture_output=True,
                         text=True).stdout
    return [float(v) for v in out.split()]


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web", "pixloom.html"))
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "cli", "pixloom-cli"))
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    page, cli = os.path.abspath(args.page), os.path.abspath(args.cli)
    with tempfile.TemporaryDirectory() as work:
        native = native_timing(work, args.rounds)
        jpeg = big_jpeg(work)
        driver = browser(work)
        try:
            wasm = page_conversion(driver, page, args.rounds)
            opened, empty = open_times(driver, page, work, args.rounds)
            imported, cli_import = import_times(driver, page, cli, jpeg, max(3, args.rounds // 2))
        finally:
            driver.quit()
    print(f"bitmap to picture file, warm, in memory (median; best): page {wasm[0]:.1f}; "
          f"{wasm[1]:.1f} us, native {native[0]:.1f}; {native[1]:.1f} us: "
          f"{wasm[0] / native[0]:.2f}; {wasm[1] / native[1]:.2f} x (goal 2 x)")
    print(f"open to ready: page {opened:.1f} ms, empty page of {os.path.getsize(page)} bytes "
          f"{empty:.1f} ms: {opened / empty:.2f} x (goal 1.5 x)")
    print(f"import of a 4000 x 3000 JPEG: page {imported:.0f} ms, pixloom-cli import "
          f"{cli_import:.0f} ms: {imported / cli_import:.2f} x (goal 2 x)")


if __name__ == "__main__":
    main()
