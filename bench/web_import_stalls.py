#!/usr/bin/python3
"""How the page answers during a long import, in headless Chromium: a
15000 x 15000 PNG (225 million pixels, within import's limit) given to the
import job through its file input, then, from the file given to the picture
file ready:

- the longest gap between two animation frames, and how many gaps were
  longer than 100 ms (a frame every 16.7 ms when the page answers);
- the longest task the browser reports (PerformanceObserver "longtask");
- when the job's message first named the file, and what it said.

  /usr/bin/python3 bench/web_import_stalls.py [--page build-web/pixloom.html]
      [--rounds N]
Outside CI; the cores are shared, so medians of several rounds.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

from PIL import Image
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_bench import ROOT, browser  # noqa: E402

SIDE = 15000


def big_png(work):
    path = os.path.join(work, f"big{SIDE}.png")
    Image.MAX_IMAGE_PIXELS = None
    size = (SIDE, SIDE)
    bands = [Image.linear_gradient("L").resize(size), Image.radial_gradient("L").resize(size),
             Image.linear_gradient("L").rotate(90).resize(size)]
    Image.merge("RGB", bands).save(path, compress_level=1)
    return path


# Watches the frames, the long tasks and the import job's message from
# before the file is given until the job comes to a result.
WATCH = """
    const w = {gaps: [], longest_task: 0, named_at: null, said: '', started: performance.now()};
    window.pixloomWatch = w;
    let last = performance.now();
    const frame = (t) => {
      w.gaps.push(t - last);
      last = t;
      if (!w.ended) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.longest_task = Math.max(w.longest_task, e.duration);
    }).observe({type: 'longtask'});
    const job = document.getElementById('import-job');
    const message = document.getElementById('import-message');
    new MutationObserver(() => {
      if (w.named_at === null && message.textContent.includes(arguments[0])) {
        w.named_at = performance.now() - w.started;
        w.said = message.textContent;
      }
    }).observe(message, {childList: true, characterData: true, subtree: true});
    new MutationObserver(() => {
      const s = job.dataset.state;
      if (s === 'done' || s === 'refused') {
        w.ended = performance.now() - w.started;
        w.state = s;
      }
    }).observe(job, {attributes: true, attributeFilter: ['data-state']});
"""


def one_import(driver, page, png):
    driver.get("file://" + page)
    driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
    driver.execute_script(WATCH, os.path.basename(png))
    driver.find_element(By.ID, "import-file").send_keys(png)
    end = time.time() + 300
    while time.time() < end:
        w = driver.execute_script("return window.pixloomWatch.ended ? window.pixloomWatch : null")
        if w:
            break
        time.sleep(0.1)
    else:
        raise SystemExit("the page did not finish the import")
    if w["state"] != "done":
        raise SystemExit("the page refused the PNG")
    gaps = w["gaps"][1:]  # the first counts from before the first frame
    return {"took": w["ended"], "longest_gap": max(gaps),
            "gaps_over_100": sum(g > 100 for g in gaps),
            "longest_task": w["longest_task"], "named_at": w["named_at"], "said": w["said"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web", "pixloom.html"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    with tempfile.TemporaryDirectory() as work:
        png = big_png(work)
        driver = browser(work)
        try:
            runs = [one_import(driver, page, png) for _ in range(args.rounds)]
        finally:
            driver.quit()
    for r in runs:
        named = "never" if r["named_at"] is None else f"at {r['named_at']:.0f} ms"
        print(f"  took {r['took']:.0f} ms; longest frame gap {r['longest_gap']:.0f} ms, "
              f"{r['gaps_over_100']} gaps over 100 ms; longest task {r['longest_task']:.0f} ms; "
              f"the file named {named}: {r['said']!r}")
    def median(key):
        return statistics.median(r[key] for r in runs)
    print(f"import of a {SIDE} x {SIDE} PNG (median of {len(runs)}): {median('took'):.0f} ms; "
          f"longest frame gap {median('longest_gap'):.0f} ms; longest task "
          f"{median('longest_task'):.0f} ms")


if __name__ == "__main__":
    main()
