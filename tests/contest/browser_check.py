#!/usr/bin/env python3
"""Opens a results page in headless Chromium with the network off and checks it.

browser_check.py RESULTS.json PAGE.html SCREENSHOT-PREFIX

Checks: no console message of level error or warning (a Content-Security-Policy
violation is one), the style and the script ran under the page's own policy, the table
has one row per entry of RESULTS.json and the plot one row per AC entry, a click on a
heading and Enter on it sort the table. Writes PREFIX-light.png and PREFIX-dark.png (the
page's top) and PREFIX-plot-light.png and PREFIX-plot-dark.png (the plot's).
Exit status 0 when every check holds, 1 otherwise. Uses only the standard library: the
browser is driven over the DevTools protocol on a pipe (--remote-debugging-pipe).
"""
import base64
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Chromium reaches for the network at start-up unless told not to; the proxy and resolver
# rules catch whatever is left, and `unshare -n` (where allowed) removes the network.
FLAGS = [
    "--headless", "--disable-gpu", "--no-first-run", "--disable-quic",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--disable-default-apps", "--mute-audio",
    "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
    "--remote-debugging-pipe", "--font-render-hinting=none",
]
TIMEOUT_SECONDS = 60


def find_browser():
    setting = os.environ.get("QUVO_CHROMIUM")
    if setting:
        return setting
    for name in ("chromium-headless-shell", "chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("browser check: no Chromium on PATH (set QUVO_CHROMIUM)")


def network_off_prefix():
    """`unshare -n` when this user may make a network namespace, else nothing."""
    unshare = shutil.which("unshare")
    if unshare and subprocess.run([unshare, "-n", "true"], capture_output=True).returncode == 0:
        return [unshare, "-n"]
    return []


def high_fd(fd):
    """A copy of `fd` numbered 10 or above, in place of it."""
    copy = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return copy


class Browser:
    """One Chromium process and its DevTools pipe: fd 3 carries commands to it, fd 4
    its answers and events, each message JSON ended by a NUL byte."""

    def __init__(self, profile):
        # The child's ends above 3 and 4, so that moving them there clobbers neither.
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        to_browser_read = high_fd(to_browser_read)
        from_browser_write = high_fd(from_browser_write)
        args = FLAGS + [f"--user-data-dir={profile}", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(0, "--no-sandbox")  # Chromium refuses to start as root without it
        script = (f'exec "$0" "$@" 3<&{to_browser_read} 4>&{from_browser_write} '
                  f'{to_browser_read}<&- {from_browser_write}>&-')
        self.process = subprocess.Popen(
            network_off_prefix() + ["bash", "-c", script, find_browser()] + args,
            pass_fds=(to_browser_read, from_browser_write), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            # Its own process group: Debian's launcher is a script that runs the browser
            # as its child, and a browser that will not close is ended with all of it.
            start_new_session=True)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", browser_level=True, wait=False)
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)  # the group our own child leads
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                stderr = self.process.stderr.read().decode(errors="replace")
                raise RuntimeError("the browser ended:\n" + stderr[-2000:])
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, browser_level=False, wait=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not browser_level:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        if not wait:
            return None
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while True:
            reply = self.read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        deadline = time.monotonic() + TIMEOUT_SECONDS
        for index, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(index)
        while True:
            event = self.read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")


def console_faults(events):
    """Console errors and warnings, exceptions and log entries (CSP reports land there)."""
    faults = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning",
                                                                            "assert"):
            faults.append("console: " + " ".join(str(a.get("value", a.get("description")))
                                                 for a in params.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            faults.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:500])
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            if entry.get("level") in ("error", "warning"):
                faults.append(f"log ({entry.get('source')}): {entry.get('text')}")
    return faults


ORDER_OF = """(column) => Array.from(document.querySelectorAll('#ranking-table tbody tr'),
    row => row.cells[column].dataset.sort)"""


def sorted_as_expected(keys, ascending):
    """Numbers in order with the empty keys last, whichever the direction."""
    present = [float(k) for k in keys if k != ""]
    empty_tail = all(k == "" for k in keys[len(present):])
    return empty_tail and present == sorted(present, reverse=not ascending)


def check_sorting(browser, failures):
    median = browser.evaluate("""Array.from(document.querySelectorAll('#ranking-table thead th'))
        .findIndex(th => th.textContent.trim().startsWith('Median'))""")
    if median is None or median < 0:
        failures.append("no Median heading")
        return
    browser.evaluate(f"document.querySelectorAll('#ranking-table thead th button')[{median}].click()")
    if not sorted_as_expected(browser.evaluate(f"({ORDER_OF})({median})"), True):
        failures.append("a click on Median did not sort by median, ascending")
    # The keyboard: focus the button and press Enter, as someone without a mouse would.
    browser.evaluate(f"document.querySelectorAll('#ranking-table thead th button')[{median}].focus()")
    for kind in ("keyDown", "keyUp"):
        browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                "windowsVirtualKeyCode": 13, "text": "\r"})
    state = browser.evaluate(f"document.querySelectorAll('#ranking-table thead th')[{median}]"
                             ".getAttribute('aria-sort')")
    if state != "descending" or not sorted_as_expected(
            browser.evaluate(f"({ORDER_OF})({median})"), False):
        failures.append(f"Enter on Median did not sort descending (aria-sort {state})")
    # Back to the judge's order, and no focus ring, for the screenshots.
    browser.evaluate("document.querySelectorAll('#ranking-table thead th button')[0].click()")
    browser.evaluate("document.activeElement.blur()")


MAX_SHOT_HEIGHT = 4000


def capture(browser, top, height, path):
    clip = {"x": 0, "y": top, "width": 1280, "height": min(height, MAX_SHOT_HEIGHT), "scale": 1}
    shot = browser.send("Page.captureScreenshot",
                        {"format": "png", "clip": clip, "captureBeyondViewport": True})
    Path(path).write_bytes(base64.b64decode(shot["data"]))


def screenshots(browser, scheme, prefix):
    """The page from its top, and the plot from its top, each at most 4000 pixels."""
    browser.send("Emulation.setEmulatedMedia",
                 {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    capture(browser, 0, browser.evaluate("document.documentElement.scrollHeight"),
            f"{prefix}-{scheme}.png")
    plot = browser.evaluate("""(() => { const svg = document.querySelector('svg.plot');
        if (!svg) return null; const box = svg.getBoundingClientRect();
        return [box.top + window.scrollY, box.height]; })()""")
    if plot:
        capture(browser, plot[0], plot[1], f"{prefix}-plot-{scheme}.png")


def check_page(browser, page, results, prefix):
    failures = []
    targets = browser.send("Target.getTargets")["targetInfos"]
    target = next(t for t in targets if t["type"] == "page")
    browser.session = browser.send("Target.attachToTarget",
                                   {"targetId": target["targetId"], "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log"):
        browser.send(f"{domain}.enable")
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    browser.send("Page.navigate", {"url": Path(page).resolve().as_uri()})
    browser.wait_for("Page.loadEventFired")

    entries = results["entries"]
    accepted = sum(1 for e in entries if e["verdict"] == "AC")
    rows = browser.evaluate("document.querySelectorAll('#ranking-table tbody tr').length")
    plot_rows = browser.evaluate("document.querySelectorAll('svg.plot g.row').length")
    if rows != len(entries):
        failures.append(f"table rows: {rows}, entries: {len(entries)}")
    if plot_rows != accepted:
        failures.append(f"plot rows: {plot_rows}, AC entries: {accepted}")
    script_ran = browser.evaluate(
        "document.getElementById('ranking-table').classList.contains('sortable')")
    if not script_ran:
        failures.append("the page's script did not run")
    if browser.evaluate("getComputedStyle(document.body).maxWidth") == "none":
        failures.append("the page's style was not applied")
    names = browser.evaluate("""Array.from(document.querySelectorAll('#ranking-table tbody tr'),
        row => row.cells[1].textContent)""")
    if names != [e["name"] for e in entries]:
        failures.append("the table's names differ from the results' (escaping?)")
    if browser.evaluate("document.querySelectorAll('body script').length") != 1:
        failures.append("a name became markup: more than the page's one script")
    if script_ran:
        check_sorting(browser, failures)
    screenshots(browser, "light", prefix)
    screenshots(browser, "dark", prefix)
    failures += console_faults(browser.events)
    return failures, rows, plot_rows


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    results_path, page, prefix = sys.argv[1:]
    results = json.loads(Path(results_path).read_text(encoding="utf-8"))
    with tempfile.TemporaryDirectory(prefix="quvo-browser-") as profile:
        browser = Browser(profile)
        try:
            failures, rows, plot_rows = check_page(browser, page, results, prefix)
        finally:
            browser.close()
    for failure in failures:
        print(f"browser check: {page}: {failure}")
    if failures:
        return 1
    print(f"browser check: {page}: {rows} table rows, {plot_rows} plot rows, sorted by click "
          f"and by Enter, no console error; screenshots {prefix}-*.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
