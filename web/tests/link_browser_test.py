#!/usr/bin/python3
"""The page's Calculator part in headless Chromium, against the calculator
stand-in that pixloom-cli's link tests use.

The page's navigator.serial is fake_serial.js, put in before the page's own
script; its port's streams go through link_bridge.py (a WebSocket on
127.0.0.1) to the stand-in's pseudo-terminal. So each transfer of the page
is checked by the stand-in byte for byte, and compared with pixloom-cli's
over a stand-in playing the same job: what the page sends, what it writes of
what it receives, the "already exists" question either way, a wrong
checksum, a calculator that never answers, the cable pulled out mid-transfer,
a port another program holds, the wait stopped, and what the calculator
sends that the core refuses, answered as the core answers it. Also: the port is
opened with the wire's settings, the part says where Web Serial is missing,
and it fits a window at 200 % zoom.

Chromium's downloads, the page's own readiness and the stand-in's files are
waited for; the only timeouts that run out are the protocol's own, where a
case is about silence.

  /usr/bin/python3 web/tests/link_browser_test.py --page build-web/pixloom.html \
      --cli build/cli/pixloom-cli --stand-in build/tests/pixloom_calculator_stand_in
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402  the page's own test: its cases' base and fixtures
from browser_test import CORNERS, PageCase, masked, photo_png_pixel, png  # noqa: E402
from link_bridge import LinkBridge  # noqa: E402

ROOT = browser_test.ROOT
PAGE = browser_test.PAGE
CLI = browser_test.CLI
STAND_IN = os.path.join(ROOT, "build", "tests", "pixloom_calculator_stand_in")
FAKE_SERIAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_serial.js")
# The longest any one wait here may take: only a broken case meets it.
PATIENCE = 120

NO_ANSWER = ("No answer from the calculator: is the calculator in Receive mode, and the plug "
             "pushed in until it clicks?")
PULLED = ("The serial port you chose stopped working: was the link cable or its adapter pulled "
          "out? Plug it in again, then start the transfer again.")
IN_USE = ("The serial port you chose is in use by another program: close that program, then "
          "try again.")


class StandIn:
    """pixloom_calculator_stand_in --jobs: one job after another on one
    pseudo-terminal, its files in a folder of its own."""

    def __init__(self, work, *jobs):
        self.dir = tempfile.mkdtemp(dir=work, prefix="stand-in-")
        self.log = open(os.path.join(self.dir, "..", os.path.basename(self.dir) + ".log"), "wb")
        self.process = subprocess.Popen([STAND_IN, "--jobs", self.dir, *jobs],
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.wait_for("pty")
        with open(os.path.join(self.dir, "pty")) as f:
            self.line = f.read().strip()

    def wait_for(self, name, text=None):
        """Waits until the stand-in has written `name` (holding `text`)."""
        path = os.path.join(self.dir, name)
        end = time.time() + PATIENCE
        while time.time() < end:
            if os.path.exists(path):
                with open(path) as f:
                    if text is None or f.read().strip() == text:
                        return
            failed = os.path.join(self.dir, "failed")
            if os.path.exists(failed) or self.process.poll() is not None:
                raise AssertionError("the stand-in stopped: " + self.failure())
            time.sleep(0.02)
        raise AssertionError(f"the stand-in wrote no {name} {text or ''}")

    def ready(self, job):
        self.wait_for("ready", str(job))

    def packets(self, job):
        """What job `job` received, each packet then its answer."""
        self.wait_for(f"job{job}.done")
        with open(os.path.join(self.dir, f"job{job}.packets"), "rb") as f:
            return f.read()

    def failure(self):
        path = os.path.join(self.dir, "failed")
        if not os.path.exists(path):
            return "(no reason given)"
        with open(path) as f:
            return f.read()

    def finish(self, patience=PATIENCE):
        """Lets the stand-in go; its exit status."""
        try:
            os.remove(os.path.join(self.dir, "pty"))
        except FileNotFoundError:
            pass
        try:
            return self.process.wait(patience)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.log.close()


class CalculatorPart(PageCase):
    """The page's own cases' Chromium and fresh documents, with the stand-in
    for Web Serial in every document, and the bridge."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bridge = LinkBridge()
        with open(FAKE_SERIAL, encoding="utf-8") as f:
            fake = f.read().replace("@BRIDGE@", cls.bridge.address)
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": fake})
        # The page lets itself connect nowhere; its stand-in port must reach
        # the bridge.
        cls.driver.execute_cdp_cmd("Page.setBypassCSP", {"enabled": True})

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.bridge.close()

    def setUp(self):
        self.stand_ins = []
        super().setUp()

    def tearDown(self):
        # One a case left playing is ended.
        for stand_in in self.stand_ins:
            stand_in.finish(patience=1)

    def stand_in(self, *jobs):
        stand_in = StandIn(self.work, *jobs)
        self.stand_ins.append(stand_in)
        self.bridge.line = stand_in.line
        return stand_in

    # ---- The page's side --------------------------------------------------------

    def link_state(self):
        return self.state("calculator")

    def wait_link(self, *states, leaving=None):
        end = time.time() + PATIENCE
        while time.time() < end:
            s = self.link_state()
            if s in states and s != leaving:
                return s
            time.sleep(0.02)
        self.fail(f"the calculator part came to none of {states} (it is "
                  f"{self.link_state()!r}: {self.link_message()!r})")

    def focused_at_last(self, element_id):
        """The element that has the focus once it is settled on `element_id`, or
        whatever has it when PATIENCE is up: a dialog closed as a transfer ends
        hands the focus on in its own close event, after the state is shown."""
        end = time.time() + PATIENCE
        while True:
            at = self.driver.execute_script("return document.activeElement.id")
            if at == element_id or time.time() >= end:
                return at
            time.sleep(0.02)

    def link_message(self):
        return self.message("calculator")

    def click(self, element_id):
        element = self.driver.find_element(By.ID, element_id)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
        element.click()

    def connect(self):
        self.click("link-connect")
        return self.wait_link("connected", "refused", leaving="connecting")

    def disconnect(self):
        self.click("link-disconnect")
        self.wait_link("")

    def send(self, memory="0"):
        self.driver.execute_script("document.getElementById('link-memory').value = arguments[0]",
                                   memory)
        self.click("link-send")
        return self.wait_link("done", "kept", "refused", "asking", leaving="busy")

    def receive(self):
        self.click("link-receive")
        return self.wait_link("done", "refused", leaving="busy")

    def fake(self):
        return self.driver.execute_script("return window.pixloomFakeSerial")

    # ---- pixloom-cli's side -------------------------------------------------------

    def run_cli(self, folder, *args):
        result = subprocess.run([os.path.abspath(CLI), *args], cwd=folder,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=PATIENCE, check=False)
        return result

    def cli_folder(self, *inputs):
        folder = tempfile.mkdtemp(dir=self.work, prefix="cli-")
        for path in inputs:
            shutil.copy(path, folder)
        return folder

    # ---- The cases --------------------------------------------------------------

    def test_the_port_is_opened_with_the_wires_settings(self):
        self.stand_in("silent")
        self.assertEqual(self.connect(), "connected")
        want = {"baudRate": 9600, "dataBits": 8, "stopBits": 2, "parity": "none",
                "flowControl": "none"}
        fake = self.fake()
        self.assertEqual(fake["requests"], 1)
        self.assertEqual(fake["opened"], [want])
        self.assertEqual(fake["signals"], [{"dataTerminalReady": False, "requestToSend": False}])
        self.assertEqual(self.bridge.opened[-1], want)
        self.assertEqual(self.driver.find_element(By.ID, "link-status").text,
                         "Connected: 9600 baud, 8 data bits, no parity, 2 stop bits.")
        self.disconnect()
        self.assertEqual(self.fake()["closed"], 1)
        # One stop bit, as the user may choose.
        self.driver.execute_script("""
            const s = document.getElementById('link-stop-bits');
            s.value = '1';
            s.dispatchEvent(new Event('change'));""")
        self.assertEqual(self.connect(), "connected")
        self.assertEqual(self.fake()["opened"][-1], dict(want, stopBits=1))
        self.assertEqual(self.driver.find_element(By.ID, "link-status").text,
                         "Connected: 9600 baud, 8 data bits, no parity, 1 stop bit.")
        self.disconnect()

    def test_sending_sends_what_pixloom_cli_sends(self):
        photo = self.fixture("photo.png", png(220, 110, photo_png_pixel))
        cases = [
            # (the job given the file, the file, the memory chosen, pixloom-cli's send)
            ("picture", CORNERS, "0", ["send", "corners.cat"], "Picture1 was sent."),
            ("picture", CORNERS, "5", ["send", "-m", "5", "corners.cat"], "Picture5 was sent."),
            ("import", photo, "3", ["send", "-m", "3", "photo.png"], "Picture3 was sent."),
        ]
        for job, path, memory, args, said in cases:
            with self.subTest(file=os.path.basename(path), memory=memory):
                self.open_page()
                stand_in = self.stand_in("receive", "receive")
                self.assertEqual(self.give(job, path, "input"), "done")
                stand_in.ready(1)
                self.assertEqual(self.connect(), "connected")
                self.assertEqual(self.send(memory), "done", self.link_message())
                self.assertEqual(self.link_message(), said)
                page = stand_in.packets(1)
                self.disconnect()
                stand_in.ready(2)
                result = self.run_cli(self.cli_folder(path), *args, "--port", stand_in.line)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(page, stand_in.packets(2))
                self.assertEqual(stand_in.finish(), 0)

    def test_receiving_writes_what_pixloom_cli_writes(self):
        cases = [
            # (the stand-in's job, the files written, the pictures shown)
            ("send-pictures", ["Picture2.Cat", "Picture6.Cat"], 2),
            ("send-backup", ["backup.cat"], 6),
            ("send-capture", ["Capture1.Cat"], 1),
        ]
        for job, names, shown in cases:
            with self.subTest(job=job):
                self.open_page()
                stand_in = self.stand_in(job, job)
                stand_in.ready(1)
                self.assertEqual(self.connect(), "connected")
                self.assertEqual(self.receive(), "done", self.link_message())
                links = self.links("calculator")
                for name in names:
                    self.assertIn(name, links)
                self.assertEqual(self.driver.execute_script(
                    "return document.querySelectorAll('#calculator-result canvas').length"),
                    2 * shown)
                got = {name: self.download("calculator", name) for name in names}
                self.disconnect()
                stand_in.ready(2)
                folder = self.cli_folder()
                result = self.run_cli(folder, "receive", "-y", "--port", stand_in.line)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(n for n in os.listdir(folder)), sorted(names))
                for name in names:
                    with open(os.path.join(folder, name), "rb") as f:
                        self.assertEqual(masked(got[name]), masked(f.read()), name)
                self.assertEqual(stand_in.packets(1), stand_in.packets(2))
                self.assertEqual(stand_in.finish(), 0)

    def test_already_exists_is_asked_in_the_page(self):
        cases = [("yes", ["-y"], "Picture1 was sent.", "done"),
                 ("no", [], "Picture1: not sent; the calculator keeps its own.", "kept")]
        for answer, cli_args, said, state in cases:
            with self.subTest(answer=answer):
                self.open_page()
                stand_in = self.stand_in("receive-exists", "receive-exists")
                self.assertEqual(self.give("picture", CORNERS, "input"), "done")
                stand_in.ready(1)
                self.connect()
                self.assertEqual(self.send(), "asking")
                self.assertEqual(self.driver.find_element(By.ID, "question-text").text,
                                 "CatFile: 'Picture1'\nalready exist, Overwrite?")
                shown = [b.get_attribute("id") for b in self.driver.find_elements(
                    By.CSS_SELECTOR, "#question button") if b.is_displayed()]
                self.assertEqual(shown, ["question-yes", "question-no"])
                self.assertEqual(self.driver.execute_script("return document.activeElement.id"),
                                 "question-yes")
                self.click("question-" + answer)
                self.assertEqual(self.wait_link("done", "kept", "refused", leaving="asking"),
                                 state)
                self.assertEqual(self.link_message(), said)
                self.assertEqual(self.focused_at_last("link-send"), "link-send")
                page = stand_in.packets(1)
                self.disconnect()
                stand_in.ready(2)
                self.run_cli(self.cli_folder(CORNERS), "send", *cli_args, "corners.cat", "--port",
                         stand_in.line)
                self.assertEqual(page, stand_in.packets(2))
                self.assertEqual(stand_in.finish(), 0)

    def test_the_adapter_pulled_out_while_the_page_asks_ends_the_question(self):
        self.stand_in("receive-exists")
        self.assertEqual(self.give("picture", CORNERS, "input"), "done")
        self.connect()
        self.assertEqual(self.send(), "asking")
        self.bridge.pull()
        self.assertEqual(self.wait_link("refused", leaving="asking"), "refused")
        self.assertEqual(self.link_message(), PULLED)
        self.assertIsNone(self.driver.find_element(By.ID, "question").get_attribute("open"))
        self.assertEqual(self.focused_at_last("link-connect"), "link-connect")

    def test_failures_name_what_to_check(self):
        cases = [
            # (the stand-in's job, what the page says, and its port afterwards)
            ("receive-checksum",
             "The calculator found a wrong checksum in Picture1: send it again.", True),
            # The protocol's own wait, 5 s of 0x16 every second, runs out.
            ("silent", NO_ANSWER, True),
            ("receive-hang-up", PULLED, False),
        ]
        for job, said, still_open in cases:
            with self.subTest(job=job):
                self.open_page()
                stand_in = self.stand_in(job)
                self.assertEqual(self.give("picture", CORNERS, "input"), "done")
                stand_in.ready(1)
                self.connect()
                sent_before = len(self.bridge.to_calculator)
                self.assertEqual(self.send(), "refused")
                self.assertEqual(self.link_message(), said)
                self.assertEqual(self.driver.execute_script(
                    "return document.getElementById('calculator-message').getAttribute('role')"),
                    "alert")
                connected = self.driver.find_element(By.ID, "link-status").text != \
                    "Not connected."
                self.assertEqual(connected, still_open)
                if job == "silent":
                    sent = bytes(self.bridge.to_calculator[sent_before:])
                    self.assertGreater(len(sent), 1)
                    self.assertEqual(sent, b"\x16" * len(sent))
                else:
                    stand_in.packets(1)
                if still_open:
                    self.disconnect()
                # The page goes on: the port connects again where the line is there.
                self.assertEqual(stand_in.finish(), 0)

    def test_what_the_page_refuses_it_answers_as_the_core_does(self):
        cases = [
            # (the stand-in's job, the page's answer to the header, what the page says)
            ("send-picture7", 0x51,
             "The calculator sent a picture named Picture7: only Picture1 to Picture6 are "
             "taken."),
            ("send-big-backup", 0x24,
             "The calculator sent a backup of 130001 bytes: more than the 130000 a backup file "
             "can hold."),
        ]
        for job, answer, said in cases:
            with self.subTest(job=job):
                stand_in = self.stand_in(job)
                stand_in.ready(1)
                self.connect()
                answered_before = len(self.bridge.to_calculator)
                self.assertEqual(self.receive(), "refused")
                self.assertEqual(self.link_message(), said)
                self.assertEqual(self.links("calculator"), [])
                stand_in.wait_for("failed")
                self.assertEqual(stand_in.failure().strip(), "packet 0 not accepted")
                self.assertEqual(bytes(self.bridge.to_calculator[answered_before:]),
                                 bytes([0x13, answer]))
                self.disconnect()

    def test_a_file_of_two_pictures_goes_to_their_own_memories(self):
        with open(CORNERS, "rb") as f:
            two = self.fixture("two.cat", f.read() * 2)
        stand_in = self.stand_in("silent")
        self.assertEqual(self.give("picture", two, "input"), "done")
        stand_in.ready(1)
        self.connect()
        sent_before = len(self.bridge.to_calculator)
        self.assertEqual(self.send("3"), "refused")
        self.assertEqual(self.link_message(),
                         "two.cat holds 2 pictures: choose \"the one its data name names\" to "
                         "send each to its own.")
        self.assertEqual(len(self.bridge.to_calculator), sent_before)
        self.disconnect()

    def test_a_port_another_program_holds_is_named_in_use(self):
        stand_in = self.stand_in("silent")
        held = os.open(stand_in.line, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            self.assertEqual(self.connect(), "refused")
            self.assertEqual(self.link_message(), IN_USE)
            self.assertTrue(self.driver.find_element(By.ID, "link-send").get_attribute(
                "disabled"))
        finally:
            os.close(held)
        self.assertEqual(self.connect(), "connected")
        self.disconnect()

    def test_the_wait_for_the_calculator_is_stopped(self):
        stand_in = self.stand_in("silent")
        stand_in.ready(1)
        self.connect()
        self.click("link-receive")
        self.wait_link("busy")
        self.assertFalse(self.driver.find_element(By.ID, "link-stop").get_attribute("disabled"))
        self.click("link-stop")
        self.assertEqual(self.wait_link("refused"), "refused")
        self.assertEqual(self.link_message(), "Stopped before the calculator sent anything.")
        self.disconnect()

    def test_without_web_serial_the_part_says_so(self):
        gone = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "delete Navigator.prototype.serial; delete navigator.serial;"})
        try:
            self.open_page()
            self.assertEqual(
                self.driver.find_element(By.ID, "calculator-missing").text,
                "This browser cannot reach the link cable (Web Serial is in Chrome, Edge and "
                "Opera): use pixloom-cli's send and receive instead.")
            self.assertFalse(self.driver.find_element(By.ID, "calculator-parts").is_displayed())
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": gone["identifier"]})

    def test_the_part_fits_at_200_percent_zoom(self):
        # A 960-pixel window at 200 %: 480 CSS pixels across.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 480, "height": 900, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open_page()
            widths = self.driver.execute_script("""
                const part = document.getElementById('calculator-job');
                return [document.documentElement.scrollWidth,
                        document.documentElement.clientWidth,
                        Math.max(...[...part.querySelectorAll('*')].map(
                            (e) => e.getBoundingClientRect().right))];""")
            self.assertLessEqual(widths[0], widths[1], widths)
            self.assertLessEqual(widths[2], widths[1], widths)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main():
    global PAGE, CLI, STAND_IN
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default=PAGE)
    parser.add_argument("--cli", default=CLI)
    parser.add_argument("--stand-in", default=STAND_IN)
    args, rest = parser.parse_known_args()
    PAGE, CLI = os.path.abspath(args.page), os.path.abspath(args.cli)
    browser_test.PAGE, browser_test.CLI = PAGE, CLI
    STAND_IN = os.path.abspath(args.stand_in)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
