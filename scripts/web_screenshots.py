#!/usr/bin/python3
"""Screenshots of the page, pixloom.html, for the README (docs/web/*.png),
taken in headless Chromium with each job done on a sample: the sample
bitmap, the tests' backup, and scikit-image's photograph of a cat; and the
Calculator part having received two pictures from the calculator stand-in
(build/tests/pixloom_calculator_stand_in), through the page tests' stand-in
for Web Serial.

  /usr/bin/python3 scripts/web_screenshots.py [build-web/pixloom.html [STAND-IN]]
"""
import os
import shutil
import sys
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
import skimage.data

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web", "tests"))
import link_browser_test  # noqa: E402
from link_bridge import LinkBridge  # noqa: E402
OUT = os.path.join(ROOT, "docs", "web")
FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--force-device-scale-factor=1", "--lang=en-GB")


def wait_done(driver, job, state="done"):
    end = time.time() + 60
    while time.time() < end:
        if driver.execute_script(
                f"return document.getElementById('{job}-job').dataset.state") == state:
            return
        time.sleep(0.05)
    raise SystemExit(f"{job}: no result")


def main():
    page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(ROOT, "build-web", "pixloom.html"))
    link_browser_test.STAND_IN = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                                                 link_browser_test.STAND_IN)
    work = tempfile.mkdtemp()
    bridge = LinkBridge()
    try:
        cat = os.path.join(work, "chelsea.png")
        Image.fromarray(skimage.data.chelsea()).save(cat)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in FLAGS:
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + os.path.join(work, "profile"))
        options.add_argument("--window-size=960,2600")
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        stand_in = link_browser_test.StandIn(work, "send-pictures")
        bridge.line = stand_in.line
        try:
            with open(link_browser_test.FAKE_SERIAL, encoding="utf-8") as f:
                fake = f.read().replace("@BRIDGE@", bridge.address)
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": fake})
            driver.execute_cdp_cmd("Page.setBypassCSP", {"enabled": True})
            driver.get("file://" + page)
            driver.execute_async_script(
                "const d = arguments[0]; window.pixloomReady.then(() => d());")
            driver.execute_script("localStorage.clear()")
            driver.get("file://" + page)
            driver.execute_async_script(
                "const d = arguments[0]; window.pixloomReady.then(() => d());")
            driver.execute_script("""
                document.getElementById('memory').value = '3';
                document.getElementById('look').value = '1';
                document.getElementById('memory').dispatchEvent(new Event('change'));""")
            jobs = {"bitmap": os.path.join(ROOT, "examples", "pixloom-sample.bmp"),
                    "picture": os.path.join(ROOT, "tests", "data", "cat", "backup.cat"),
                    "import": cat}
            os.makedirs(OUT, exist_ok=True)
            for job, path in jobs.items():
                driver.find_element(By.ID, job + "-file").send_keys(path)
                wait_done(driver, job)
            stand_in.ready(1)
            driver.find_element(By.ID, "link-connect").click()
            wait_done(driver, "calculator", "connected")
            driver.find_element(By.ID, "link-receive").click()
            wait_done(driver, "calculator")
            driver.execute_script("document.activeElement.blur()")
            for job in ("options", "bitmap", "picture", "import", "calculator"):
                element = driver.find_element(By.ID, job + "-section" if job == "options"
                                              else job + "-job")
                driver.execute_script("arguments[0].scrollIntoView({block: 'start'})", element)
                element.screenshot(os.path.join(OUT, job + ".png"))
        finally:
            driver.quit()
            stand_in.finish()
    finally:
        bridge.close()
        shutil.rmtree(work, ignore_errors=True)
    print("web_screenshots: " + ", ".join(sorted(os.listdir(OUT))))


if __name__ == "__main__":
    main()
