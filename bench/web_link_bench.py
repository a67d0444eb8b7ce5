#!/usr/bin/python3
"""The page's link against pixloom-cli's, over the same calculator stand-in:
sending one picture (tests/data/cat/corners.cat, Picture1) and receiving one
(the stand-in's Picture3), turn about, each from the user's start to the
transfer's end.

  pixloom-cli: the program's run, `send --port PTY corners.cat` or
               `receive -y --port PTY`, from its start to its exit;
  the page:    from the click on Connect to the part's result, the port
               opened by the page's stand-in for Web Serial and relayed by
               the tests' bridge (a WebSocket on 127.0.0.1, web/tests/).

Both open the port, set the line, and wait for the stand-in as it plays
its job; the stand-in is the pseudo-terminal's speed, not the wire's, as
in bench/link_bench.cpp. Prints the median of each, in milliseconds, and
the page's time over pixloom-cli's (the goal: 1.2 x at most); the page's
Send alone, from its click with the port open; and what one round trip
through the tests' relay costs (a byte written to the page's port and
echoed back by a pseudo-terminal), which the page pays for each of the
transfer's answers and pixloom-cli does not: a real port's bytes go
through the browser's own process instead.

  /usr/bin/python3 bench/web_link_bench.py [--page build-web/pixloom.html]
      [--cli build/cli/pixloom-cli]
      [--stand-in build/tests/pixloom_calculator_stand_in] [--rounds 7]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web", "tests"))
from browser_test import CORNERS, chromium  # noqa: E402
from link_bridge import LinkBridge  # noqa: E402
import link_browser_test  # noqa: E402
from link_browser_test import FAKE_SERIAL, StandIn  # noqa: E402

# The page's Connect, then its Send or Receive once connected: the time
# from the first click to the part's result, or the result's name.
PAGE_RUN = """
const [what, done] = arguments;
const $ = (id) => document.getElementById(id);
const part = $('calculator-job');
const started = performance.now();
new MutationObserver((changes, observer) => {
  const state = part.dataset.state;
  if (state === 'connected') $(what).click();
  else if (state === 'done') { observer.disconnect(); done(performance.now() - started); }
  else if (state === 'refused') { observer.disconnect(); done('refused: ' +
      $('calculator-message').textContent); }
}).observe(part, {attributes: true, attributeFilter: ['data-state']});
$('link-connect').click();
"""


# Round trips of one byte through the page's port to an echoing line; the
# median, in milliseconds.
ECHO = """
const [rounds, done] = arguments;
(async () => {
  const port = await navigator.serial.requestPort();
  await port.open({baudRate: 9600});
  const reader = port.readable.getReader(), writer = port.writable.getWriter();
  const took = [];
  for (let i = 0; i < rounds; ++i) {
    const started = performance.now();
    await writer.write(new Uint8Array([i & 255]));
    await reader.read();
    took.push(performance.now() - started);
  }
  reader.releaseLock();
  writer.releaseLock();
  await port.close();
  took.sort((a, b) => a - b);
  done(took[Math.floor(rounds / 2)]);
})();
"""


def relay_round_trip(driver, bridge, rounds=200):
    master, slave = os.openpty()
    tty.setraw(slave)
    bridge.line = os.ttyname(slave)
    stop = threading.Event()

    def echo():
        while not stop.is_set():
            if select.select([master], [], [], 0.1)[0]:
                os.write(master, os.read(master, 4096))
    echoing = threading.Thread(target=echo, daemon=True)
    echoing.start()
    try:
        return driver.execute_async_script(ECHO, rounds)
    finally:
        stop.set()
        echoing.join(5)
        os.close(master)
        os.close(slave)


def page_run(driver, what):
    took = driver.execute_async_script(PAGE_RUN, what)
    if not isinstance(took, (int, float)):
        raise SystemExit("the page: " + str(took))
    alone = float(driver.execute_script(
        "return document.getElementById('calculator-job').dataset.took"))
    driver.find_element(By.ID, "link-disconnect").click()
    return took, alone


def cli_run(cli, folder, *args):
    started = time.perf_counter()
    result = subprocess.run([cli, *args], cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120, check=False)
    took = (time.perf_counter() - started) * 1000
    if result.returncode != 0:
        raise SystemExit("pixloom-cli: " + result.stderr)
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web", "pixloom.html"))
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "cli", "pixloom-cli"))
    parser.add_argument("--stand-in",
                        default=os.path.join(ROOT, "build", "tests", "pixloom_calculator_stand_in"))
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    link_browser_test.STAND_IN = os.path.abspath(args.stand_in)
    cli = os.path.abspath(args.cli)

    work = tempfile.mkdtemp(prefix="pixloom-link-bench-")
    bridge = LinkBridge()
    driver = chromium(work, script_timeout=120)
    try:
        with open(FAKE_SERIAL, encoding="utf-8") as f:
            fake = f.read().replace("@BRIDGE@", bridge.address)
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": fake})
        driver.execute_cdp_cmd("Page.setBypassCSP", {"enabled": True})
        driver.get("file://" + os.path.abspath(args.page))
        driver.execute_async_script("const d = arguments[0]; window.pixloomReady.then(() => d());")
        driver.find_element(By.ID, "picture-file").send_keys(CORNERS)
        folder = tempfile.mkdtemp(dir=work)
        shutil.copy(CORNERS, folder)

        results = {}
        for name, job, button, cli_args in (
                ("send one picture", "receive", "link-send",
                 ["send", "corners.cat"]),
                ("receive one picture", "send-picture", "link-receive",
                 ["receive", "-y"])):
            stand_in = StandIn(work, *([job] * (2 * args.rounds)))
            bridge.line = stand_in.line
            page, alone, native = [], [], []
            try:
                for round_ in range(args.rounds):
                    stand_in.ready(2 * round_ + 1)
                    took, by_itself = page_run(driver, button)
                    page.append(took)
                    alone.append(by_itself)
                    stand_in.ready(2 * round_ + 2)
                    native.append(cli_run(cli, folder, *cli_args, "--port", stand_in.line))
            finally:
                if stand_in.finish() != 0:
                    raise SystemExit(name + ": the stand-in failed: " + stand_in.failure())
            results[name] = (statistics.median(page), statistics.median(native),
                             statistics.median(alone))
        for name, (page, native, alone) in results.items():
            print(f"{name}: the page {page:.1f} ms ({alone:.1f} ms from its click on Send or "
                  f"Receive), pixloom-cli {native:.1f} ms (medians of {args.rounds}): "
                  f"{page / native:.2f} x")
        print(f"one round trip through the relay: {relay_round_trip(driver, bridge):.2f} ms "
              "(the median of 200)")
    finally:
        driver.quit()
        bridge.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
