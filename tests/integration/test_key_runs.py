"""Runs of one key (the Shift+Left that re-selects for an undo, the Backspaces that erase) reach
LibreOffice, which drops a key press while the same key waits behind it: every key must count,
or the undo selects one character and gives up. A small program stands in for Writer."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_programs import find_window, window_exists
from harness import KestroTestCase, end_process, require_display, wait_for, xdotool

HERE = os.path.dirname(os.path.abspath(__file__))


class KeyDropper:
    """key_dropper.py in a process of its own; counts the presses it takes."""

    def __init__(self):
        self.counts_path = os.path.join(tempfile.mkdtemp(prefix="kestro-keys."), "counts.json")
        title = f"key-dropper-{os.getpid()}-{time.monotonic_ns()}"
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "key_dropper.py"), title, self.counts_path])
        self.xid = wait_for(lambda: find_window(f"^{title}$"), timeout=30, what="the key dropper")

    def counts(self):
        try:
            with open(self.counts_path) as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def taken(self, key):
        return self.counts().get(key, 0)

    def close(self):
        end_process(self.process)
        wait_for(lambda: not window_exists(self.xid), what="the key dropper closed")


class KeyRunTest(KestroTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.program = KeyDropper()

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        super().tearDownClass()

    def setUp(self):
        require_display(self)
        xdotool("windowactivate", "--sync", self.program.xid)

    def wait_taken(self, key, expected, before):
        # Every press arrives well within the wait; a dropped one never does.
        try:
            wait_for(lambda: self.program.taken(key) - before >= expected, timeout=10,
                     what=f"{expected} x {key}")
        except AssertionError:
            pass
        time.sleep(0.3)  # a press too many would show by now
        self.assertEqual(self.program.taken(key) - before, expected, self.program.counts())

    def test_every_key_of_a_run_counts(self):
        # 24 Shift+Left to re-select it; reading back nothing, the undo tries 24 Shift+Right (as
        # for a right-to-left field) and takes them back with 24 more Shift+Left.
        inserted = "twenty-four characters!!"
        original = "a typed line"  # 12 Backspaces to erase it in a terminal
        cases = [
            ("Left", 2 * len(inserted), [
                ("write_and_paste_to_app", {"targetHwnd": self.program.xid, "text": inserted,
                                            "pasteCombo": "ctrl_v", "undoOriginal": "before"}),
                # It reads back nothing from this program, so it leaves the document alone.
                ("undo_last_replace", {})]),
            ("BackSpace", len(original), [
                ("write_and_paste_to_app", {"targetHwnd": self.program.xid, "text": "after",
                                            "pasteCombo": "shift_insert", "eraseInTerminal": True,
                                            "undoOriginal": original})]),
        ]
        for key, expected, calls in cases:
            with self.subTest(key=key):
                before = self.program.taken(key)
                for command, args in calls:
                    self.assertIn("ok", self.kestro.invoke(command, args))
                self.wait_taken(key, expected, before)


if __name__ == "__main__":
    unittest.main()
