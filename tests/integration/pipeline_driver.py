"""Drives Kestro's whole loop from the outside: points its main page at the local test server,
presses its hotkeys with xdotool, and reads back the activity log and the status pill's events."""

import json
import subprocess
import time

from harness import wait_for

SET_FIELD = """
const field = document.getElementById(ID);
field.value = VALUE;
field.dispatchEvent(new Event('change', {bubbles: true}));
return true;
"""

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
        kestro.eval(LISTEN_PILL.replace("NAMES", json.dumps(PILL_EVENTS)))

    def set_field(self, field_id, value):
        self.kestro.eval(SET_FIELD.replace("ID", json.dumps(field_id))
                         .replace("VALUE", json.dumps(value)))

    def use_provider(self, base, key=""):
        """Chooses the custom provider at base in the main window's panel, as a user would."""
        wait_for(lambda: self.kestro.eval(
            "return document.querySelector('.try-panel')?.dataset.ready === 'yes'"),
            timeout=30, what="the settings to be unlocked")
        self.set_field("try-provider", "custom")
        wait_for(lambda: self.kestro.eval("return !!document.getElementById('try-base')"),
                 what="the base URL field")
        self.set_field("try-base", base)
        if key:
            self.set_field("try-key", key)
        wait_for(lambda: base in self.kestro.eval(
            "return localStorage.getItem('kestro_settings_v1')"), what="the base to be stored")

    def log(self):
        """The activity log's lines as [id, type, message], oldest first (it keeps the 50 newest)."""
        return self.kestro.eval(
            "return [...document.querySelectorAll('#activity-log li')]"
            ".map(li => [li.dataset.id, li.dataset.type, li.querySelector('.message').textContent])"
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
        return self.kestro.eval("return document.getElementById('busy-state')?.dataset.busy")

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
