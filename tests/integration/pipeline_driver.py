"""Drives Kestro's whole loop from the outside: points its main page at the local test server,
presses its hotkeys with xdotool, and reads back the activity log and the status pill's events."""

import json
import subprocess
import time

from desktop_programs import Editor
from harness import KestroTestCase, TestProvider, wait_for
from main_window import MainWindow

PILL_EVENTS = ("overlay-start", "overlay-done", "overlay-error", "overlay-stop", "overlay-notice")
ENDINGS = ("overlay-done", "overlay-error", "overlay-stop", "overlay-notice")

LISTEN_PILL = """
if (!window.__pill) {
  window.__pill = [];
  for (const name of NAMES) {
    await window.__KESTRO_BRIDGE__.listen(name, (payload) => window.__pill.push([name, payload]));
  }
}
return true;
"""


class PipelineDriver:
    def __init__(self, kestro):
        self.kestro = kestro
        self.window = MainWindow(kestro)
        kestro.eval(LISTEN_PILL.replace("NAMES", json.dumps(PILL_EVENTS)))

    def use_provider(self, base, key=""):
        """Chooses the custom provider at base on the Providers page, as a user would, and goes
        back to the Dashboard, whose activity log the runs are read from."""
        w = self.window
        w.finish_quick_start()
        w.open_page("providers")
        w.click('.tile[data-provider="custom"]')
        w.wait("#custom-base-url")
        w.set_value("#custom-base-url", base)
        if key:
            w.set_value("#api-key", key)
        wait_for(lambda: base in self.kestro.eval(
            "return localStorage.getItem('kestro_settings_v1')"), what="the base to be stored")
        w.open_page("dashboard")

    def use_service(self, provider_id):
        """Chooses one of the built-in services on the Providers page."""
        w = self.window
        w.finish_quick_start()
        w.open_page("providers")
        w.click(f'.tile[data-provider="{provider_id}"]')
        wait_for(lambda: f'"activeProvider":"{provider_id}"' in self.kestro.eval(
            "return localStorage.getItem('kestro_settings_v1')"), what="the provider to change")
        w.open_page("dashboard")

    def log(self):
        """The activity log's lines as [id, type, message], oldest first (it keeps the 50 newest)."""
        return self.kestro.eval(
            "return [...document.querySelectorAll('#activity-log .log-row')]"
            ".map(row => [row.dataset.id, row.dataset.type, row.querySelector('.log-message').textContent])"
            ".reverse();")

    def mark(self):
        """A mark of the log as it is now, for lines_since."""
        entries = self.log()
        return entries[-1][0] if entries else None

    def lines_since(self, mark):
        """The messages logged after the mark, oldest first."""
        entries = self.log()
        ids = [entry[0] for entry in entries]
        start = ids.index(mark) + 1 if mark in ids else 0
        return [message for _id, _type, message in entries[start:]]

    def lines(self):
        return [message for _id, _type, message in self.log()]

    def pill(self):
        return self.kestro.eval("return window.__pill;")

    def endings(self):
        return [event for event in self.pill() if event[0] in ENDINGS]

    def busy(self):
        return self.kestro.eval("return document.getElementById('busy-badge')?.dataset.busy")

    def press(self, keys, wait_end=True, timeout=30.0):
        """Presses a hotkey; with wait_end, waits until the run or undo has ended (its last pill
        event is in and the page is no longer busy). Answers the log lines it added and the pill
        events it caused."""
        mark = self.mark()
        pill_before = len(self.pill())
        subprocess.run(["xdotool", "key", keys], check=True)
        if not wait_end:
            return None
        wait_for(lambda: self.busy() == "no" and any(
            event[0] in ENDINGS for event in self.pill()[pill_before:])
            and self.lines_since(mark), timeout=timeout, what=f"the run of {keys} to end")
        time.sleep(0.2)  # the last line is written in the same turn; let the page settle
        return self.lines_since(mark), self.pill()[pill_before:]


class PipelineTestCase(KestroTestCase):
    """The set-up the whole-loop tests share: the local test provider, one Kestro whose main page
    uses it (cls.driver presses the hotkeys), and a mousepad document when editor_name is set
    (cls.editor, else None). They end in the reverse order, also when the set-up fails part-way."""

    provider_mode = "fast"
    editor_name = None
    editor_text = ""

    @classmethod
    def provider_base(cls):
        """The base the main page is pointed at once; None (provider_mode None) leaves it to the
        tests."""
        return None if cls.provider_mode is None else cls.provider.base(cls.provider_mode)

    @classmethod
    def setUpClass(cls):
        cls.provider = TestProvider()
        cls.addClassCleanup(cls.provider.stop)
        super().setUpClass()
        cls.driver = PipelineDriver(cls.kestro)
        base = cls.provider_base()
        if base is not None:
            cls.driver.use_provider(base)
        cls.editor = None
        if cls.editor_name is not None:
            cls.editor = Editor(cls.editor_name, cls.editor_text)
            cls.addClassCleanup(cls.editor.close)

    @classmethod
    def tearDownClass(cls):
        # The cleanups close the editor and then stop Kestro and the provider.
        pass
